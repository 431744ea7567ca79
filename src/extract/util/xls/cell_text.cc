#include "extract/util/xls/cell_text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "extract/util/text_result.h"
#include "extract/util/xls/date_format.h"
#include "extract/util/xls/excel_time.h"
#include "extract/util/xls/workbook.h"

namespace quorvel::extract::xls {

namespace {

std::string Lower(const std::string& utf8) {
  std::string out;
  icu::UnicodeString::fromUTF8(utf8).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != s.npos; }

// A workbook-defined format that keeps an RK value a number: "General", formats with digit
// placeholders or two decimals, the month/day-before-year and hour-minute forms, and formats
// without any date or time code (percentages, currencies, text).
bool KeepsRkNumber(const std::string& format, const numfmt::NumberFormat& pattern) {
  std::string lower = Lower(format);
  if (lower == "general" || Contains(format, "#") || Contains(format, ".00")) return true;
  for (std::string_view form : {"m/y", "d/y", "m.y", "d.y", "h:", "д.г"})
    if (Contains(lower, form)) return true;
  return !pattern.ShowsDate();
}

const std::string* CustomFormat(const WorkBook& wb, std::uint16_t format) {
  auto it = wb.Formats.find(format);
  return it == wb.Formats.end() ? nullptr : &it->second;
}

}  // namespace

const WorkBook::FormatKind& WorkBook::KindOf(std::uint16_t format) const {
  auto it = format_kinds_.find(format);
  if (it != format_kinds_.end()) return it->second;
  FormatKind kind;
  const std::string* text = CustomFormat(*this, format);
  if (text) kind.pattern.emplace(*text);
  // A format shows dates when the workbook's FORMAT record for it has date or time codes;
  // without such a record, when it is one of the built-in date formats. (Writers also define
  // numbers of the built-in range, such as 51 for a currency.)
  kind.is_date = text ? kind.pattern->ShowsDate() : IsBuiltInDateFormat(format);
  kind.keeps_rk_number = !text || KeepsRkNumber(*text, *kind.pattern);
  return format_kinds_.emplace(format, std::move(kind)).first->second;
}

std::string FormatFloat(double value) {
  // Fixed notation of the largest and the smallest doubles needs some 330 characters.
  std::array<char, 400> buf;
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
  return std::string(buf.data(), res.ptr);
}

double RK::Number() const {
  double number;
  if (IsInt()) {
    number = static_cast<double>(static_cast<std::int32_t>(value) >> 2);
  } else {
    std::uint64_t bits = std::uint64_t{value & 0xFFFFFFFCu} << 32;
    std::memcpy(&number, &bits, sizeof number);
  }
  return (value & 0x1) ? number / 100 : number;
}

std::string RK::String() const {
  if (IsInt() && !(value & 0x1)) return std::to_string(static_cast<std::int32_t>(value) >> 2);
  return FormatFloat(Number());
}

std::string XfRk::String(const WorkBook& wb) const {
  if (Index >= wb.Xfs.size()) return Rk.String();
  std::uint16_t format = wb.Xfs[Index].Format;
  const WorkBook::FormatKind& kind = wb.KindOf(format);
  if (format >= kFirstCustomFormat) {
    if (kind.keeps_rk_number) return Rk.String();
    auto t = timeFromExcelTime(Rk.Number(), wb.dateMode == 1);
    return t ? kind.pattern->FormatMoment(MomentOf(*t, Rk.Number()), Rk.Number()) : Rk.String();
  }
  if (kind.is_date) {
    auto t = timeFromExcelTime(Rk.Number(), wb.dateMode == 1);
    return t ? Rfc3339(*t) : Rk.String();
  }
  return Rk.String();
}

std::string NumberCol::String(const WorkBook& wb) const {
  if (Index >= wb.Xfs.size()) throw ExtractFailure(kFileIssue);
  if (wb.KindOf(wb.Xfs[Index].Format).is_date) {
    if (auto t = timeFromExcelTime(Float, wb.dateMode == 1)) return DateTimeText(*t);
  }
  return FormatFloat(Float);
}

}  // namespace quorvel::extract::xls
