/*
 * Supplies format codes for built-in ids and renders a stored number under a code. The codes
 * returned are string literals, so the views stay valid for the whole run.
 */
#include "extract/xlxs/cell_format.h"

#include <charconv>
#include <cmath>
#include <string>

#include "extract/util/numfmt/number_format.h"

namespace quorvel::extract::xlxs {

std::string_view BuiltinFormatCode(int id) {
  switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 14: return "yyyy-mm-dd";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "yyyy-mm-dd h:mm";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;(#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;(#,##0.00)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default:
      // East Asian built-in dates and times
      if ((id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 58)) return "yyyy-mm-dd";
      // Id 30 has become a date above and id 33 becomes a time here; ids left over, such as 0 or
      // 5, give an empty code.
      if (id >= 32 && id <= 35) return "h:mm:ss";
      return "";
  }
}

std::string FormatNumber(std::string_view raw, std::string_view code, bool date1904) {
  double v = 0;
  auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), v);
  // The whole value must be one finite number: "12abc", "1e999" and "inf" come back as they were
  // stored, and so does an empty value.
  if (ec != std::errc() || end != raw.data() + raw.size() || !std::isfinite(v)) return std::string(raw);
  return numfmt::NumberFormat(code).Format(v, date1904);
}

}  // namespace quorvel::extract::xlxs
