/*
 * Opens a MOBI book from bytes in memory and joins its text records into one markup string.
 * Opening reads the headers in file order with one advancing reader, derives from the flags how
 * much trails each text record, and loads the Huffman tables if the compression needs them. Markup
 * then takes each record by its offsets, strips the trailing entries and decompresses the rest.
 * Tables and text both go through ReadRecord, which checks the offsets against the file.
 */
#include "extract/mobi/book.h"

#include <fmt/format.h>

#include <bit>

#include "extract/mobi/lz77.h"

namespace quorvel::extract::mobi {
namespace {

tl::unexpected<Error> Wrap(const char* what, const Error& inner) {
  return Fail(fmt::format("{}: {}", what, inner.text));
}

std::string_view View(const ByteReader& r) {
  return std::string_view(reinterpret_cast<const char*>(r.data()), r.size());
}

}  // namespace

Expected<mobiBook> mobiOpen(ByteReader file) {
  mobiBook book;
  book.file = file;
  ByteReader r = file;
  auto pdb = headers::ReadPDB(r);
  if (!pdb) return Wrap("unable to read PDB header", pdb.error());
  book.pdb = std::move(*pdb);
  auto palm = headers::ReadPalmDOC(r);
  if (!palm) return Wrap("unable to read PalmDOC header", palm.error());
  book.palmDoc = *palm;
  auto mobi = headers::ReadMOBI(r);
  if (!mobi) return Wrap("unable to read MOBI header", mobi.error());
  book.mobi = *mobi;
  // ExtraDataFlags fills bytes 226 and 227, so a header must reach 228 bytes to contain it. Bit 0
  // marks the multibyte entry and each higher bit one sized trailer: flags 7 give multibyte and
  // two trailers.
  if (book.mobi.HeaderLength >= 228) {
    book.multibyte = (book.mobi.ExtraDataFlags & 1) != 0;
    book.trailersCount = static_cast<std::uint32_t>(std::popcount(book.mobi.ExtraDataFlags & 0xFFFEu));
  }
  if (book.mobi.EXTHHeaderPresent) {
    auto exth = headers::ReadEXTH(r);
    if (!exth) return Wrap("unable to read EXTH header", exth.error());
    book.exth = std::move(*exth);
  }
  if (book.palmDoc.Compression == headers::kCompressionHuffCdic) {
    // Invalid tables do not fail the opening; huffDic stays empty and Markup then adds no text for
    // the records.
    book.huffDic = GetHuffdicDecompressor(book);
  }
  return book;
}

Expected<std::string_view> mobiBook::ReadRecord(std::uint64_t n) const {
  const auto& records = pdb.Records;
  // A record ends where the next one starts, so the last entry of the list cannot be read: with 10
  // records, n may be 0 to 8.
  if (n + 1 >= records.size()) return Fail(fmt::format("unable to find text: no record {}", n + 1));
  std::uint64_t start = records[n].RecordDataOffset;
  std::uint64_t end = records[n + 1].RecordDataOffset;
  if (start > file.size()) return Fail("unable to find text: offset beyond the end of the file");
  if (end < start) return Fail("unable to read text: record ends before it starts");
  if (end > file.size()) return Fail("unable to read text: unexpected EOF");
  return View(file.Sub(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

Expected<std::string> mobiBook::Markup() {
  std::int64_t count = static_cast<std::int64_t>(pdb.Records.size());
  // Signed arithmetic keeps an empty list or a zero FirstNonBookIndex negative, which is rejected
  // below. With 10 records and FirstNonBookIndex 7, last is min(8, 6) = 6.
  std::int64_t last = std::min<std::int64_t>(count - 2, std::int64_t{mobi.FirstNonBookIndex} - 1);
  std::int64_t first = mobi.FirstContentIndex;
  if (last < 0 || first < 0 || first >= count) return Fail("Invalid header");
  std::string markup;
  std::string decoded;
  // Cleared so that a second call does not list the same records twice.
  damagedRecords.clear();
  for (std::int64_t i = first; i <= last && markup.size() < kMaxMarkupBytes; ++i) {
    auto record = ReadRecord(static_cast<std::uint64_t>(i));
    if (!record) return tl::unexpected(record.error());
    std::int64_t size = GetRealRecordSize(*record, trailersCount, multibyte);
    // A record whose trailing entries do not fit is skipped whole and is not listed as damaged.
    if (size < 0) continue;
    std::string_view text = record->substr(0, static_cast<std::size_t>(size));
    bool whole = true;
    switch (palmDoc.Compression) {
      case headers::kCompressionNone:
        markup.append(text);
        break;
      case headers::kCompressionPalmDoc:
        whole = DecodeLZ77(text, decoded);
        markup += decoded;
        break;
      case headers::kCompressionHuffCdic:
        if (huffDic) {
          huffDic->Reset();
          whole = huffDic->Decompress(text);
          markup += huffDic->buf;
        }
        break;
      default:
        break;
    }
    if (!whole) {
      // The fault cut the record at an arbitrary point: its last word must not run into the
      // first of the next record.
      markup += '\n';
      damagedRecords.push_back(static_cast<std::uint64_t>(i));
    }
  }
  // The loop checks the size before each record, so the last one added can pass the limit.
  if (markup.size() > kMaxMarkupBytes) markup.resize(kMaxMarkupBytes);
  return markup;
}

// Entries are peeled off from the end of the record, the sized trailers first and the multibyte
// entry, which lies before them, last.
std::int64_t GetRealRecordSize(std::string_view record, std::uint32_t trailers, bool multibyte) {
  std::int64_t size = static_cast<std::int64_t>(record.size());
  for (std::uint32_t t = 0; t < trailers; ++t) {
    if (size < 4) return -1;
    std::uint64_t trailer = 0;
    // The trailer's length stands in its last bytes, seven bits each, and a set high bit marks the
    // first of them, so earlier bytes are discarded there. The ending 41 42 81 02 (hex) gives 1 *
    // 128 + 2 = 130, and that count includes the length bytes themselves.
    for (std::int64_t i = size - 4; i < size; ++i) {
      auto b = static_cast<std::uint8_t>(record[static_cast<std::size_t>(i)]);
      if (b & 0x80) trailer = 0;
      trailer = (trailer << 7) | (b & 0x7Fu);
    }
    if (trailer > static_cast<std::uint64_t>(size)) return -1;
    size -= static_cast<std::int64_t>(trailer);
  }
  if (multibyte) {
    if (size == 0) return -1;
    // The low two bits count the bytes before this one, which is removed as well: a last byte of 2
    // takes off 3.
    std::int64_t extra = (static_cast<std::uint8_t>(record[static_cast<std::size_t>(size - 1)]) & 3) + 1;
    if (extra > size) return -1;
    size -= extra;
  }
  return size;
}

std::optional<HuffDic> GetHuffdicDecompressor(const mobiBook& book) {
  const headers::MOBI& m = book.mobi;
  auto huff = book.ReadRecord(m.HuffmanOffset);
  if (!huff || huff->size() < 16 || huff->substr(0, 4) != "HUFF") return std::nullopt;
  ByteReader h(*huff);
  std::uint64_t cache_at = h.U32BeAt(8);
  std::uint64_t base_at = h.U32BeAt(12);
  HuffDic dic;
  // Both offsets are held in 64 bits, so a large 32-bit value from the file cannot wrap the sum
  // past this check.
  if (cache_at + 4 * dic.cacheTable.size() > h.size() || base_at + 4 * dic.baseTable.size() > h.size()) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < dic.cacheTable.size(); ++i) dic.cacheTable[i] = h.U32BeAt(cache_at + 4 * i);
  for (std::size_t i = 0; i < dic.baseTable.size(); ++i) dic.baseTable[i] = h.U32BeAt(base_at + 4 * i);

  // Every CDIC record must be readable, so this loop ends with the record list.
  for (std::uint64_t i = 1; i < m.HuffmanCount; ++i) {
    auto cdic = book.ReadRecord(std::uint64_t{m.HuffmanOffset} + i);
    if (!cdic || cdic->size() < 16 || cdic->substr(0, 4) != "CDIC") return std::nullopt;
    ByteReader c(*cdic);
    if (c.U32BeAt(4) != 16) return std::nullopt;
    std::uint32_t code_length = c.U32BeAt(12);
    if (i == 1) {
      dic.codeLength = code_length;
    } else if (code_length != dic.codeLength) {
      return std::nullopt;
    }
    std::string_view body = cdic->substr(16);
    // The body must be longer than 2^codeLength bytes; no body reaches 2^32.
    if (code_length >= 32 || body.size() <= (std::uint64_t{1} << code_length)) return std::nullopt;
    dic.dicts.push_back(body);
  }
  return dic;
}

}  // namespace quorvel::extract::mobi
