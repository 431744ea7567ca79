#pragma once
// The BIFF side of number formats: which format numbers show dates, and the moment of a cell's
// date for the shared format engine (extract/util/numfmt).
#include <cstdint>

#include "extract/util/numfmt/moment.h"
#include "extract/util/xls/excel_time.h"

namespace quorvel::extract::xls {

// The first number of the workbook-defined formats; lower numbers are built in.
inline constexpr std::uint16_t kFirstCustomFormat = 164;

// 14 to 17, 22, 27 to 36 and 50 to 58.
bool IsBuiltInDateFormat(std::uint16_t format);

// The moment of t, the time of the serial value (which gives the elapsed time).
numfmt::Moment MomentOf(const CivilTime& t, double serial);

}  // namespace quorvel::extract::xls
