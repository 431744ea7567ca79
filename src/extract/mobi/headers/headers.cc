/*
 * Parses the headers at the front of a MOBI file: the PDB header with its record list, then
 * PalmDOC, MOBI and the EXTH metadata. Each reader takes its block from the shared ByteReader and
 * leaves it at the start of what follows, so they must run in that order. Fields are picked by
 * offset from a separate reader over the block. A short file comes back as an error that names the
 * header it broke in.
 */
#include "extract/mobi/headers/headers.h"

#include <fmt/format.h>

namespace quorvel::extract::mobi::headers {
namespace {

constexpr std::size_t kPdbHeaderSize = 78;
constexpr std::size_t kPdbRecordSize = 8;
constexpr std::size_t kPdbGapSize = 2;
constexpr std::size_t kPalmDocSize = 16;
constexpr std::size_t kExthHeaderSize = 12;
constexpr std::size_t kExthRecordHeadSize = 8;

tl::unexpected<Error> Wrap(const char* what, const Error& inner) {
  return Fail(fmt::format("{}: {}", what, inner.text));
}

}  // namespace

Expected<std::string_view> ReadFull(ByteReader& r, std::size_t n) {
  // Asking for nothing succeeds even at the end of the input, which an EXTH record without data
  // relies on.
  if (n == 0) return std::string_view();
  if (r.remaining() == 0) return Fail("EOF");
  if (r.remaining() < n) {
    // A short read uses up what is left, so a later read on this reader reports plain EOF.
    r.Skip(r.remaining());
    return Fail("unexpected EOF");
  }
  return r.Bytes(n);
}

Expected<PDBRecord> ReadPDBRecord(ByteReader& r) {
  auto raw = ReadFull(r, kPdbRecordSize);
  if (!raw) return Wrap("unable to read PDB record", raw.error());
  ByteReader b(*raw);
  return PDBRecord{b.U32Be()};  // attributes and unique id are not used
}

Expected<PDB> ReadPDB(ByteReader& r) {
  auto raw = ReadFull(r, kPdbHeaderSize);
  if (!raw) return Wrap("unable to read PDB header", raw.error());
  // The record count is the last two bytes of the 78-byte header. With 3 records the list and gap
  // end at 78 + 3 * 8 + 2 = 104, where the PalmDOC header begins.
  std::uint16_t count = ByteReader(*raw).U16BeAt(76);
  PDB pdb;
  for (std::uint16_t i = 0; i < count; ++i) {
    auto record = ReadPDBRecord(r);
    if (!record) return Fail(fmt::format("unable to read PDB record {}: {}", i, record.error().text));
    pdb.Records.push_back(*record);
  }
  auto gap = ReadFull(r, kPdbGapSize);
  if (!gap) return Wrap("unable to read to end of PDB header", gap.error());
  return pdb;
}

Expected<PalmDOC> ReadPalmDOC(ByteReader& r) {
  auto raw = ReadFull(r, kPalmDocSize);
  if (!raw) return Wrap("unable to read PalmDOC header", raw.error());
  // All 16 bytes are consumed so that the MOBI header comes next, though only the compression
  // field is kept.
  return PalmDOC{ByteReader(*raw).U16BeAt(0)};
}

Expected<MOBI> ReadMOBI(ByteReader& r) {
  auto raw = ReadFull(r, kMobiBlockSize);
  if (!raw) return Wrap("unable to read MOBI header", raw.error());
  ByteReader b(*raw);
  MOBI m;
  m.HeaderLength = b.U32BeAt(4);
  m.FirstNonBookIndex = b.U32BeAt(64);
  m.HuffmanOffset = b.U32BeAt(96);
  m.HuffmanCount = b.U32BeAt(100);
  m.EXTHHeaderPresent = (b.U32BeAt(112) & 0x40) != 0;
  m.FirstContentIndex = b.U16BeAt(176);
  // Record 0 holds these headers, so text cannot start before record 1.
  if (m.FirstContentIndex == 0) m.FirstContentIndex = 1;
  m.ExtraDataFlags = b.U16BeAt(226);
  // This check must come before the subtraction below, which would wrap to a huge skip for a
  // shorter header.
  if (m.HeaderLength < kMobiBlockSize) {
    return Fail(fmt::format("unable to read to end of MOBI header: header length {} is below {}",
                            m.HeaderLength, kMobiBlockSize));
  }
  // The rest of a longer header is skipped without reading it into memory.
  std::size_t rest = m.HeaderLength - kMobiBlockSize;
  if (rest > 0) {
    if (r.remaining() == 0) return Fail("unable to read to end of MOBI header: EOF");
    if (r.remaining() < rest) return Fail("unable to read to end of MOBI header: unexpected EOF");
    r.Skip(rest);
  }
  return m;
}

Expected<EXTHRecord> ReadEXTHRecord(ByteReader& r) {
  auto head = ReadFull(r, kExthRecordHeadSize);
  if (!head) return Wrap("unable to read EXTH record", head.error());
  ByteReader b(*head);
  EXTHRecord record;
  record.RecordType = b.U32BeAt(0);
  std::uint32_t length = b.U32BeAt(4);
  // The length counts the 8-byte head too: 20 means 12 bytes of data, 8 means none, and anything
  // less would wrap in the subtraction.
  if (length < kExthRecordHeadSize) {
    return Fail(fmt::format("unable to read EXTH record data: record length {} is below {}", length,
                            kExthRecordHeadSize));
  }
  auto data = ReadFull(r, length - kExthRecordHeadSize);
  if (!data) return Wrap("unable to read EXTH record data", data.error());
  // The data is copied, so the record does not depend on the input bytes.
  record.RecordData = std::string(*data);
  return record;
}

Expected<EXTH> ReadEXTH(ByteReader& r) {
  auto raw = ReadFull(r, kExthHeaderSize);
  if (!raw) return Wrap("unable to read EXTH header", raw.error());
  ByteReader b(*raw);
  // The header length serves only to work out the padding; the count decides where the records
  // end.
  std::uint32_t header_length = b.U32BeAt(4);
  std::uint32_t count = b.U32BeAt(8);
  EXTH exth;
  // The declared count sizes nothing: every record read consumes at least 8 bytes of the file.
  for (std::uint32_t i = 0; i < count; ++i) {
    auto record = ReadEXTHRecord(r);
    if (!record) return Fail(fmt::format("unable to read EXTH record {}: {}", i, record.error().text));
    exth.Records.push_back(std::move(*record));
  }
  if (header_length % 4 != 0) {
    // Padding; nothing after it is read in sequence, so a short file is not an error here.
    r.Skip(std::min<std::size_t>(4 - header_length % 4, r.remaining()));
  }
  return exth;
}

}  // namespace quorvel::extract::mobi::headers
