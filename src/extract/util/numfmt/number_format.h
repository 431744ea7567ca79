#pragma once
// The one number-format engine of both spreadsheet readers: a format code read once, then the text
// a cell shows under it. Dates and times (with elapsed [h], [mm], [ss] and fractions of seconds),
// percentages, fixed decimals with thousands separators, scientific notation; "General" and
// anything not understood show the number in up to 15 significant digits.
#include <string>
#include <string_view>
#include <vector>

#include "extract/util/numfmt/moment.h"
#include "extract/util/numfmt/pieces.h"

namespace quorvel::extract::numfmt {

// A number in up to 15 significant digits, "0" for minus zero.
std::string General(double v);

class NumberFormat {
 public:
  explicit NumberFormat(std::string_view code);

  // Whether the first section (positive numbers) shows a date or a time: it has a year, month,
  // day, hour, minute or second code, or an elapsed code. "0.00%", "#,##0" and "General" have none.
  bool ShowsDate() const;

  // The text of v: the section for its sign (the negative section writes its own sign, the third
  // is for zero); a date section shows only values from 0 up to the last day a sheet can show.
  std::string Format(double v, bool date1904) const;

  // The first section with its date and time codes replaced by m; "@" shows serial.
  std::string FormatMoment(const Moment& m, double serial) const;

 private:
  bool general_ = false;
  std::vector<std::vector<Piece>> sections_;
};

}  // namespace quorvel::extract::numfmt
