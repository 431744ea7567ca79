#pragma once
// The text an XLSX number cell shows under its number format (extract/util/numfmt does the
// formatting), and the codes of the built-in formats.
#include <string>
#include <string_view>

namespace quorvel::extract::xlxs {

// The format code of a built-in number format id ("" for General and ids without one).
std::string_view BuiltinFormatCode(int id);

// raw: the cell's stored value; code: its format code; date1904: the workbook's date system.
std::string FormatNumber(std::string_view raw, std::string_view code, bool date1904);

}  // namespace quorvel::extract::xlxs
