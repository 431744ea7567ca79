#pragma once
// The tests that decide which folders are entered and which files get a row; shared by the
// folder walk, the single-file indexer and the change records.
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::fileindex {

// True when folder (a path ending in "/") lies under one of the excluded folders (each compared
// with "/" appended, byte for byte; an empty entry excludes nothing), contains "$RECYCLE.BIN",
// "$Recycle.Bin" or "System Volume Information" anywhere, or is a desktop trash folder: an
// element named ".Trash" or ".Trash-<anything>", or anything under <home>/.local/share/Trash.
bool ignoreFolder(std::string_view folder, const std::vector<std::string>& excluded);
// The same with the home folder given.
bool ignoreFolder(std::string_view folder, const std::vector<std::string>& excluded, std::string_view home);

// True for the owner files that office programs leave beside an open document: a last element
// that begins with "~$" and ends in ".doc", ".docx", ".ppt", ".pptx", ".xls" or ".xlsx"
// (case-sensitive).
bool badDocfile(std::string_view path);

// True when ext (with its leading ".") lower-cased equals "." + one of types, or one of types.
bool needContent(std::string_view ext, const std::vector<std::string>& types);

// The path's extension from its last "." to the end, as written; empty when there is no "."
// or a "/" or "\" follows it.
std::string ExtWithDot(std::string_view path);

// The last element of a path: the text after its last "/".
std::string_view LastElement(std::string_view path);

// True when name is well-formed UTF-8.
bool IsValidUtf8(std::string_view name);

}  // namespace quorvel::fileindex
