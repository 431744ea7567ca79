#pragma once
// The text a spreadsheet shows for a number cell under its number format: dates and times,
// percentages, fixed decimals with thousands separators, scientific notation; "General" and
// anything not understood show the number in up to 15 significant digits.
#include <string>
#include <string_view>

namespace quorvel::extract::xlxs {

// The format code of a built-in number format id ("" for General and ids without one).
std::string_view BuiltinFormatCode(int id);

// raw: the cell's stored value; code: its format code; date1904: the workbook's date system.
std::string FormatNumber(std::string_view raw, std::string_view code, bool date1904);

}  // namespace quorvel::extract::xlxs
