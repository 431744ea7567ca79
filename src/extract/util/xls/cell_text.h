#pragma once
// The texts of numeric cells: RK values, NUMBER values, and dates chosen by the cell's format.
#include <cstdint>
#include <string>

namespace quorvel::extract::xls {

class WorkBook;

// The shortest decimal digits that read back as the same double, never with an exponent.
std::string FormatFloat(double value);

// A packed RK value: bit 0 divides by 100, bit 1 marks a signed 30-bit integer in bits 2 to 31,
// otherwise bits 2 to 31 are the high bits of a double.
struct RK {
  std::uint32_t value = 0;

  bool IsInt() const { return (value & 0x2) != 0; }
  double Number() const;
  std::string String() const;
};

// An RK cell (RK record, or one value of a MULRK record).
struct XfRk {
  std::uint16_t Index = 0;  // XF index
  RK Rk;

  std::string String(const WorkBook& wb) const;
};

// A NUMBER cell.
struct NumberCol {
  std::uint16_t Index = 0;  // XF index; outside the workbook's list it is a file issue
  double Float = 0;

  std::string String(const WorkBook& wb) const;
};

}  // namespace quorvel::extract::xls
