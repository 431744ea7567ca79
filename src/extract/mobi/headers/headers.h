#pragma once
// The headers at the start of a MOBI book, read in sequence: the Palm database header with its
// record list, then record 0's PalmDOC, MOBI and (optional) EXTH headers. All numbers are
// big-endian. No identifier is checked.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "extract/util/byte_reader.h"
#include "util/base/error.h"

namespace quorvel::extract::mobi::headers {

struct PDBRecord {
  std::uint32_t RecordDataOffset = 0;  // the record's byte offset in the file
};

struct PDB {
  std::vector<PDBRecord> Records;
};

inline constexpr std::uint16_t kCompressionNone = 1;
inline constexpr std::uint16_t kCompressionPalmDoc = 2;
inline constexpr std::uint16_t kCompressionHuffCdic = 17480;

struct PalmDOC {
  std::uint16_t Compression = 0;
};

inline constexpr std::uint32_t kMobiBlockSize = 232;

struct MOBI {
  bool EXTHHeaderPresent = false;
  std::uint32_t FirstContentIndex = 0;
  std::uint32_t FirstNonBookIndex = 0;
  std::uint32_t HuffmanOffset = 0;
  std::uint32_t HuffmanCount = 0;
  std::uint32_t HeaderLength = 0;
  std::uint32_t ExtraDataFlags = 0;
};

struct EXTHRecord {
  std::uint32_t RecordType = 0;
  std::string RecordData;
};

struct EXTH {
  std::vector<EXTHRecord> Records;
};

// Exactly n bytes from the reader's position: the error "EOF" when nothing is left, "unexpected
// EOF" when less than n is.
Expected<std::string_view> ReadFull(ByteReader& r, std::size_t n);

Expected<PDB> ReadPDB(ByteReader& r);
Expected<PDBRecord> ReadPDBRecord(ByteReader& r);
Expected<PalmDOC> ReadPalmDOC(ByteReader& r);
Expected<MOBI> ReadMOBI(ByteReader& r);
Expected<EXTH> ReadEXTH(ByteReader& r);
Expected<EXTHRecord> ReadEXTHRecord(ByteReader& r);

}  // namespace quorvel::extract::mobi::headers
