/*
 * Derives a column name in one pass, lowering ASCII capitals and copying every other byte
 * unchanged.
 */
#include "util/fields/column_name.h"

namespace quorvel::fields {
namespace {

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLowerOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string ColumnNameOf(std::string_view field_name) {
  std::string out;
  out.reserve(field_name.size() + 4);
  for (std::size_t i = 0; i < field_name.size(); ++i) {
    char c = field_name[i];
    if (IsUpper(c)) {
      // Looks back at the original text, not at out, so adjacent capitals stay together.
      if (i > 0 && IsLowerOrDigit(field_name[i - 1])) out.push_back('_');
      c = static_cast<char>(c - 'A' + 'a');
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace quorvel::fields
