#pragma once
// Plain UTF-8 text of RTF documents. Groups of destinations (font and colour tables, style sheet,
// document information, pictures, fields' codes, ...) are dropped, a field's result is kept;
// paragraph, line, cell, row, page and section ends give white space; \uN characters replace their
// \ucN fallbacks; \'hh escapes are decoded through the \ansicpg code page when one of the known
// pages is named, else collected into runs decoded as GB18030 (which covers GBK). Output stops
// growing once it is longer than the text limit. Nothing here fails: unreadable input gives "".
#include <string>
#include <string_view>

namespace quorvel::extract::rtf {

std::string StripRichTextFormat(const std::string& path);
std::string StripRichText(std::string_view rtf);

// Groups nested deeper than this keep the state of the deepest kept group (bounds memory).
inline constexpr std::size_t kMaxGroupDepth = 4096;

}  // namespace quorvel::extract::rtf
