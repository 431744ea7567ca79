#pragma once
// Record types of the workbook stream, and the one way a record is read from it.
#include <cstddef>
#include <cstdint>

#include "extract/util/byte_reader.h"

namespace quorvel::extract::xls {

inline constexpr std::uint16_t kFormula = 0x0006;
inline constexpr std::uint16_t kEof = 0x000A;
inline constexpr std::uint16_t kDateMode = 0x0022;
inline constexpr std::uint16_t kFont = 0x0031;
inline constexpr std::uint16_t kContinue = 0x003C;
inline constexpr std::uint16_t kCodepage = 0x0042;
inline constexpr std::uint16_t kBoundSheet = 0x0085;
inline constexpr std::uint16_t kMulRk = 0x00BD;
inline constexpr std::uint16_t kMulBlank = 0x00BE;
inline constexpr std::uint16_t kXf = 0x00E0;
inline constexpr std::uint16_t kSst = 0x00FC;
inline constexpr std::uint16_t kLabelSst = 0x00FD;
inline constexpr std::uint16_t kNumber = 0x0203;
inline constexpr std::uint16_t kLabel = 0x0204;
inline constexpr std::uint16_t kString = 0x0207;
inline constexpr std::uint16_t kRk = 0x027E;
inline constexpr std::uint16_t kBof = 0x0809;
inline constexpr std::uint16_t kFormat = 0x041E;

inline constexpr std::uint16_t kBiff8Version = 0x0600;
inline constexpr std::size_t kBofHeaderSize = 16;

struct Record {
  std::uint16_t id = 0;
  ByteReader body;  // the whole body, read before it is interpreted
};

// The record at the cursor of rs. False at the end of the stream (fewer than the four header
// bytes left); a body longer than what is left is a file issue.
inline bool NextRecord(ByteReader& rs, Record& rec) {
  if (rs.remaining() < 4) return false;
  rec.id = rs.U16();
  std::uint16_t size = rs.U16();
  rec.body = ByteReader(rs.Bytes(size));
  return true;
}

}  // namespace quorvel::extract::xls
