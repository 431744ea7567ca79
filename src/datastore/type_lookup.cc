/*
 * Answers both directions between extensions and categories from lists grouped once out of the
 * built-in table, with the user's additions consulted after them. An extension found in a built-in
 * list keeps that category even if the user added it to another.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "datastore/file_cati.h"
#include "datastore/type_info.h"

namespace quorvel::datastore {
namespace {

using ExtLists = std::map<std::string, std::vector<std::string>, std::less<>>;

// One list per category (folder has none), the extensions in table order.
const ExtLists& BuiltInLists() {
  // Built on the first call; concurrent first callers wait for it, and afterwards the lists are
  // only read.
  static const ExtLists lists = [] {
    ExtLists out;
    for (const TypeInfo& t : DefaultTypeTable()) out[t.Cati].push_back(t.Ext);
    return out;
  }();
  return lists;
}

// The order in which an extension is looked up; an extension listed twice (cmd, bat, au3)
// belongs to the first category.
constexpr std::array<std::string_view, 8> kLookupOrder = {
    FileCati::kCommonDoc, FileCati::kOtherDoc, FileCati::kAudio,   FileCati::kVideo,
    FileCati::kArchive,   FileCati::kImage,    FileCati::kExecute, FileCati::kOthers};

bool Holds(const std::vector<std::string>& list, const std::string& ext) {
  return std::find(list.begin(), list.end(), ext) != list.end();
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  // The cast matters: tolower is undefined for a negative char, such as a UTF-8 byte where char is
  // signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string GetCatiByExt(std::string_view ext, const AppendTypes& append_types) {
  const std::string lower = AsciiLower(ext);
  const ExtLists& lists = BuiltInLists();
  for (auto cati : kLookupOrder) {
    auto it = lists.find(cati);
    if (it != lists.end() && Holds(it->second, lower)) return std::string(cati);
  }
  // Map order decides here: an extension added to both "audio" and "video" gives "audio".
  for (const auto& [cati, exts] : append_types)
    if (Holds(exts, lower)) return cati;
  return {};
}

std::vector<std::string> GetExtByCati(std::string_view cati, const AppendTypes& append_types) {
  std::vector<std::string> out;
  const ExtLists& lists = BuiltInLists();
  // A copy, so the additions appended below leave the shared list alone.
  if (auto it = lists.find(cati); it != lists.end()) out = it->second;
  if (auto it = append_types.find(std::string(cati)); it != append_types.end())
    out.insert(out.end(), it->second.begin(), it->second.end());
  return out;
}

}  // namespace quorvel::datastore
