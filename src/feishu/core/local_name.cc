/*
 * Derives a document's local path from its type, title, token and modification time, and reads the
 * export extension back from such a path. One type-to-extension mapping decides both which types
 * can be fetched and how their names end. Nothing is stored: the same values give the same path
 * again, so an existence test is enough to find a current copy, and a new modification time leads
 * to a new name.
 */
#include "feishu/core/local_name.h"

#include <algorithm>
#include <string_view>

#include "util/common/ipv4.h"
#include "util/fs/clean_path.h"
#include "util/fs/file_tests.h"

namespace quorvel::feishu::core {
namespace {

// The local extension of an editor document's export; empty for other types.
std::string_view EditorExtension(const std::string& type) {
  // Adding an editor type here also makes CheckCouldDownload accept it, and the downloader then
  // exports it.
  if (type == "doc" || type == "docx") return ".docx";
  if (type == "sheet" || type == "bitable") return ".xlsx";
  return {};
}

std::string RemoveAll(std::string text, char c) {
  text.erase(std::remove(text.begin(), text.end(), c), text.end());
  return text;
}

// No control character and no separator: the value cannot add a folder level to the name.
std::string Plain(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(),
                            [](char c) {
                              // Where char is signed, the bytes of UTF-8 letters are negative and
                              // would pass as below 0x20; without the cast, Chinese titles would
                              // lose their characters.
                              const auto u = static_cast<unsigned char>(c);
                              return u < 0x20 || u == 0x7f || c == '/' || c == '\\';
                            }),
             text.end());
  return text;
}

}  // namespace

bool CheckCouldDownload(const std::string& type) { return !EditorExtension(type).empty() || type == "file"; }

std::string CleanTitle(const std::string& title) {
  std::string out = title;
  for (char c : std::string_view("\\/:*\"?<>|")) out = RemoveAll(std::move(out), c);
  return out;
}

std::string GetExportFileName(const std::string& type, const std::string& title, const std::string& modified_time,
                              const std::string& token) {
  if (!CheckCouldDownload(type)) return {};
  std::string base = Plain(title);
  std::string ext;
  if (const std::string_view editor = EditorExtension(type); !editor.empty()) {
    base = common::TrimBlanks(base);
    ext = editor;
  } else if (const auto dot = base.rfind('.'); dot != std::string::npos) {
    ext = base.substr(dot);
    base.resize(dot);
  }
  return base + "_" + Plain(token) + "_" + Plain(modified_time) + ext;
}

std::string GetLocalFilePath(const std::string& folder, const std::string& type, const std::string& title,
                             const std::string& modified_time, const std::string& token) {
  // For a type that cannot be fetched the name is empty and the path is the folder itself, so
  // callers need to check the type first.
  return fs::CleanPath(folder + "/" + GetExportFileName(type, CleanTitle(title), modified_time, token));
}

bool CheckLocalFileExist(const std::string& folder, const std::string& type, const std::string& title,
                         const std::string& modified_time, const std::string& token) {
  return fs::Exists(GetLocalFilePath(folder, type, title, modified_time, token));
}

std::string ExportExtension(const std::string& local_path) {
  const auto dot = local_path.rfind('.');
  const auto slash = local_path.rfind('/');
  // A dot in a folder name does not count: "/a.b/notes" gives an empty extension,
  // "/a.b/notes.docx" gives "docx".
  if (dot == std::string::npos || (slash != std::string::npos && slash > dot)) return {};
  return local_path.substr(dot + 1);
}

}  // namespace quorvel::feishu::core
