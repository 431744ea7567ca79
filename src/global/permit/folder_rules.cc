/*
 * Compares folders as plain text and merges folder lists. Everything rests on WithSeparator, whose
 * closing slash makes a prefix match end at a folder boundary. No path is normalised here, so "."
 * or ".." parts count as ordinary text.
 */
#include "global/permit/folder_rules.h"

#include <algorithm>

#include "global/permit/messages.h"
#include "util/log/log.h"

namespace quorvel::permit {
namespace {

// A text shorter than the prefix gives a shorter substr and compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Whether inner lies in (or is) outer.
bool Within(std::string_view inner, std::string_view outer) { return StartsWith(WithSeparator(inner), WithSeparator(outer)); }

}  // namespace

std::string WithSeparator(std::string_view folder) {
  std::string out(folder);
  // The empty test must come first, since back() on an empty string is undefined.
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

bool IsPermitAccess(std::string_view path, const std::vector<std::string>& folders) {
  LOGD(msg::kIsPermitAccess, path, folders);
  return std::any_of(folders.begin(), folders.end(),
                     [&](const std::string& folder) { return StartsWith(path, WithSeparator(folder)); });
}

bool IsOverlap(std::string_view a, std::string_view b) { return Within(a, b) || Within(b, a); }

std::vector<std::string> MergeFolder(std::vector<std::string> list, const std::vector<std::string>& other) {
  for (const std::string& folder : other) {
    if (std::any_of(list.begin(), list.end(), [&](const std::string& kept) { return Within(folder, kept); })) continue;
    // Merging /a into {/a/b, /c} drops /a/b and appends /a, giving {/c, /a}.
    std::erase_if(list, [&](const std::string& kept) { return Within(kept, folder); });
    list.push_back(folder);
  }
  return list;
}

}  // namespace quorvel::permit
