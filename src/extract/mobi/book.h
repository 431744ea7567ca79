#pragma once
// An open MOBI book: its headers, its record list and, for compression 17480, its Huffman tables.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extract/mobi/headers/headers.h"
#include "extract/mobi/huffdic.h"
#include "extract/util/byte_reader.h"
#include "util/base/error.h"

namespace quorvel::extract::mobi {

// The markup of a book is not gathered past this size: the text taken from it is cut to 600000
// bytes, and markup this long gives far more than that.
inline constexpr std::size_t kMaxMarkupBytes = 16u << 20;

struct mobiBook {
  ByteReader file;  // the whole book; views into it stay valid while the caller holds the bytes
  headers::PDB pdb;
  headers::PalmDOC palmDoc;
  headers::MOBI mobi;
  std::optional<headers::EXTH> exth;
  std::optional<HuffDic> huffDic;
  bool multibyte = false;
  std::uint32_t trailersCount = 0;
  // Text records that failed to decompress, in book order; each gave its text up to the fault.
  std::vector<std::uint64_t> damagedRecords;

  // The bytes of record n, up to where record n + 1 starts.
  Expected<std::string_view> ReadRecord(std::uint64_t n) const;
  // The decompressed text records joined: the book's HTML, in its own encoding. A record that
  // fails to decompress is kept up to the fault and listed in damagedRecords.
  Expected<std::string> Markup();
};

Expected<mobiBook> mobiOpen(ByteReader file);

// The length of a text record without its trailing entries, or -1 when they do not fit.
std::int64_t GetRealRecordSize(std::string_view record, std::uint32_t trailers, bool multibyte);

// The Huffman tables of the book, or none when the HUFF or any CDIC record is invalid.
std::optional<HuffDic> GetHuffdicDecompressor(const mobiBook& book);

}  // namespace quorvel::extract::mobi
