/*
 * Decides by text alone which paths are indexed: nothing here touches the disk. Folder tests
 * compare whole prefixes that end in a slash, while file tests look at the last element or the
 * extension.
 */
#include "search/fileindex/name_rules.h"

#include <array>
#include <cstdint>

#include <unicode/utf8.h>

#include "platform/home.h"

namespace quorvel::fileindex {
namespace {

constexpr std::array<std::string_view, 3> kRecycleNames = {"$RECYCLE.BIN", "$Recycle.Bin",
                                                           "System Volume Information"};
constexpr std::array<std::string_view, 6> kOwnerFileEnds = {".doc", ".docx", ".ppt", ".pptx", ".xls", ".xlsx"};

// substr stops at the end of s, so a string shorter than prefix simply compares unequal.
bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string WithSlash(std::string_view folder) {
  std::string out(folder);
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

bool HasTrashElement(std::string_view path) {
  std::size_t start = 0;
  // Elements are compared whole, so "/a/.Trash-1000/" matches but "/a/.Trashed/" does not.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view element = path.substr(start, end - start);
    if (element == ".Trash" || StartsWith(element, ".Trash-")) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool ignoreFolder(std::string_view folder, const std::vector<std::string>& excluded) {
  return ignoreFolder(folder, excluded, platform::HomeFolder());
}

bool ignoreFolder(std::string_view folder, const std::vector<std::string>& excluded, std::string_view home) {
  for (const auto& ex : excluded) {
    // With "/a/b" excluded, "/a/b/c/" matches and "/a/bc/" does not. The empty test matters
    // because WithSlash turns "" into "/", which would exclude every absolute path.
    if (!ex.empty() && StartsWith(folder, WithSlash(ex))) return true;
  }
  for (std::string_view name : kRecycleNames) {
    if (folder.find(name) != std::string_view::npos) return true;
  }
  if (HasTrashElement(folder)) return true;
  return !home.empty() && StartsWith(folder, WithSlash(home) + ".local/share/Trash/");
}

bool badDocfile(std::string_view path) {
  std::string_view name = LastElement(path);
  if (!StartsWith(name, "~$")) return false;
  for (std::string_view end : kOwnerFileEnds) {
    if (EndsWith(name, end)) return true;
  }
  return false;
}

bool needContent(std::string_view ext, const std::vector<std::string>& types) {
  std::string lower(ext);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& t : types) {
    // Only ext is lower-cased: ".PDF" matches the types "pdf" and ".pdf", but a type written "PDF"
    // matches nothing.
    if (lower == "." + t || lower == t) return true;
  }
  return false;
}

std::string ExtWithDot(std::string_view path) {
  std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return "";
  std::string_view ext = path.substr(dot);
  // The last dot may belong to a folder: "/a.b/c" gives ".b/c" and so no extension, while
  // "/a/x.tar.gz" gives ".gz".
  if (ext.find_first_of("/\\") != std::string_view::npos) return "";
  return std::string(ext);
}

std::string_view LastElement(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsValidUtf8(std::string_view name) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  const std::int32_t length = static_cast<std::int32_t>(name.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    // U8_NEXT moves i past the sequence it reads and sets c negative when that is ill-formed. An
    // empty name never enters the loop and counts as valid.
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace quorvel::fileindex
