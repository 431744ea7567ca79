#pragma once
// One file type: its category, where it comes from, and whether its names and contents are
// indexed.
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "util/fields/field.h"

namespace quorvel::datastore {

inline constexpr std::string_view kSourceDefault = "default";
inline constexpr std::string_view kSourceAppend = "append";

struct TypeInfo {
  std::string Cati;
  std::string Source;
  std::string Ext;  // without the dot
  std::string Desc;
  bool EnContentIndex = false;
  bool EnNameIndex = false;
  bool ContentIndex = false;  // computed from the user's setup
  bool NameIndex = false;     // computed from the user's setup

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("Cati", "cati", &TypeInfo::Cati),
                      Make("Source", "source", &TypeInfo::Source),
                      Make("Ext", "ext", &TypeInfo::Ext),
                      Make("Desc", "desc", &TypeInfo::Desc),
                      Make("EnContentIndex", "enContentIndex", &TypeInfo::EnContentIndex),
                      Make("EnNameIndex", "enNameIndex", &TypeInfo::EnNameIndex),
                      Make("ContentIndex", "contentIndex", &TypeInfo::ContentIndex),
                      Make("NameIndex", "nameIndex", &TypeInfo::NameIndex)};
  }
};

// The setup's "append_types": category name -> extensions the user added.
using AppendTypes = std::map<std::string, std::vector<std::string>>;

// The 299 built-in types in table order.
const std::vector<TypeInfo>& DefaultTypeTable();

// A copy of the built-in table, for building the setup's type list.
std::vector<TypeInfo> GetDefaultTypes();

// The category of an extension (without the dot): the built-in lists first, in the order
// commondoc, otherdoc, audio, video, archive, image, execute, others, then the user's added
// types. Empty when none applies.
std::string GetCatiByExt(std::string_view ext, const AppendTypes& append_types);

// The built-in extensions of a category in table order, followed by those the user added.
std::vector<std::string> GetExtByCati(std::string_view cati, const AppendTypes& append_types);

}  // namespace quorvel::datastore
