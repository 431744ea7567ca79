#pragma once
// Where a cloud document is kept locally: a name that holds its title, token and modification
// time, so that a later search can tell whether the local copy is current. Documents of the
// platform's editors become Office files; uploaded files keep their own extension.
#include <string>

namespace quorvel::feishu::core {

// True for the types that can be fetched: "doc", "docx", "sheet", "bitable" and "file".
bool CheckCouldDownload(const std::string& type);

// The title without the characters \ / : * " ? < > | (every occurrence).
std::string CleanTitle(const std::string& title);

// base + "_" + token + "_" + modification time + extension, from a title already cleaned by
// CleanTitle; empty for a type that cannot be fetched. Editor documents have the blanks at both
// ends of the title trimmed and end in ".docx" or ".xlsx"; a "file" keeps the title's last
// extension. Control characters and separators are taken out of all three values, so the
// name is always one plain element of its folder.
std::string GetExportFileName(const std::string& type, const std::string& title, const std::string& modified_time,
                              const std::string& token);

// The folder joined with the name of the document, cleaned.
std::string GetLocalFilePath(const std::string& folder, const std::string& type, const std::string& title,
                             const std::string& modified_time, const std::string& token);

// Whether the local path of the document exists.
bool CheckLocalFileExist(const std::string& folder, const std::string& type, const std::string& title,
                         const std::string& modified_time, const std::string& token);

// The "file_extension" of the export of an editor document: the path's extension without its
// dot ("docx" or "xlsx").
std::string ExportExtension(const std::string& local_path);

}  // namespace quorvel::feishu::core
