#include "service/sql_conditions.h"

#include <cstddef>

namespace quorvel::service {
namespace {

// The number of characters of text, or none when it is not well-formed UTF-8 (the trigram
// tokenizer and LIKE might read such bytes differently).
std::optional<std::size_t> Utf8Chars(std::string_view text) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++chars) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return std::nullopt;
    i += length;
  }
  return chars;
}

// "<column> : ("t1" AND "t2")" over the usable terms, or empty.
std::string TrigramGroup(std::string_view column, const std::vector<std::string>& terms, bool any) {
  std::vector<std::string_view> usable;
  for (const std::string& term : terms) {
    const auto chars = Utf8Chars(term);
    if (chars && *chars >= 3) {
      usable.push_back(term);
    } else if (any) {
      return {};  // that term's rows cannot be found through trigrams
    }
  }
  if (usable.empty()) return {};
  std::string out = std::string(column) + " : (";
  for (std::size_t i = 0; i < usable.size(); ++i) {
    if (i > 0) out += any ? " OR " : " AND ";
    out += '"';
    for (char ch : usable[i]) {
      if (ch == '"') out += '"';
      out += ch;
    }
    out += '"';
  }
  return out + ")";
}

}  // namespace

void AddInList(std::string& sql, std::vector<datastore::Param>& params, std::string_view column,
               const std::vector<std::string>& values) {
  if (values.empty()) return;
  sql += " and ";
  sql += column;
  sql += " in (";
  for (std::size_t i = 0; i < values.size(); ++i) {
    sql += i > 0 ? ", ?" : "?";
    params.emplace_back(values[i]);
  }
  sql += ")";
}

void AddBound(std::string& sql, std::vector<datastore::Param>& params, std::string_view test,
              std::optional<std::int64_t> bound) {
  if (!bound) return;
  sql += " and ";
  sql += test;
  params.emplace_back(*bound);
}

std::optional<std::string> TrigramMatch(const std::vector<std::string>& name_terms, bool names_or,
                                        const std::vector<std::string>& folder_terms, bool folders_or) {
  const std::string names = TrigramGroup("file_name", name_terms, names_or);
  // The folder part of a path is part of the path: its matches are among the path's.
  const std::string folders = TrigramGroup("id", folder_terms, folders_or);
  if (names.empty() && folders.empty()) return std::nullopt;
  if (names.empty()) return folders;
  if (folders.empty()) return names;
  return names + " AND " + folders;
}

}  // namespace quorvel::service
