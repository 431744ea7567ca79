#pragma once
// A spreadsheet number-format code read into sections and pieces: the one reading that the BIFF
// and the XLSX readers share.
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::extract::numfmt {

struct Piece {
  enum Kind { kLiteral, kDate, kElapsed, kAmPm, kNumber, kText } kind;
  // Literal text; a date run or an elapsed code lower-cased ("yyyy", "h"); "am/pm" or "a/p";
  // a run of number placeholders ("#,##0.00", ".0"); "@".
  std::string text;
};

// The sections of a code, split at ';' outside quotes, escapes and brackets.
std::vector<std::string_view> Sections(std::string_view code);

// The pieces of one section. Quoted text and escaped characters are literals; "_x" is a space (the
// width of x) and "*x" nothing (x repeated to fill the cell): both take the whole next character;
// brackets show nothing, except the elapsed codes [h], [mm], [ss]; AM/PM and A/P in any case.
std::vector<Piece> Pieces(std::string_view section);

}  // namespace quorvel::extract::numfmt
