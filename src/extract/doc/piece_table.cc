#include "extract/doc/piece_table.h"

#include "extract/doc/text_writer.h"
#include "extract/doc/text_decode.h"
#include "extract/util/codepage/single_byte.h"
#include "extract/util/text_result.h"

namespace quorvel::extract::doc {

namespace {

constexpr std::uint8_t kClxPrc = 1;   // a property modifier (Prc) ahead of the piece table
constexpr std::uint8_t kClxPcdt = 2;  // the piece table (Pcdt)
constexpr std::uint32_t kFcCompressed = 0x40000000;
constexpr std::uint32_t kFcMask = 0x3FFFFFFF;

// Skips the property modifiers at the start of the CLX; returns the offset of the byte after
// them. Each is its type byte, a 16-bit size and that many bytes.
std::uint64_t skipPropertyModifiers(const ByteReader& clx) {
  std::uint64_t pos = 0;
  while (pos < clx.size() && clx.U8At(pos) == kClxPrc)
    pos += 3 + std::uint64_t{read(clx, pos + 1, pos + 3).U16At(0)};
  return pos;
}

// 8-bit text is Windows-1252; its bytes below 0x20 are the document's control characters.
void appendEightBit(const ByteReader& bytes, TextWriter& writer, const std::string& text) {
  const codepage::SingleByteCodePage& cp1252 = codepage::SingleByteCodePage::Named("CP1252");
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::uint8_t b = bytes.data()[i];
    if (b < 0x20) {
      writer.Control(b);
    } else if (b != 0x7F) {
      writer.Visible(cp1252.Utf8(b));
    }
    if (text.size() > kTextLimit) return;
  }
}

// UTF-16 text split at its control characters; no surrogate is below 0x20, so each run between
// them decodes on its own.
void appendUtf16(const ByteReader& bytes, TextWriter& writer) {
  const auto* data = bytes.data();
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t i) -> char16_t {
    return static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  };
  std::size_t run = 0;
  std::string decoded;
  auto flush = [&](std::size_t end) {
    if (end <= run || !writer.Shown()) return;
    decoded.clear();
    AppendUtf16Le({reinterpret_cast<const char*>(data) + 2 * run, 2 * (end - run)}, decoded);
    writer.Visible(decoded);
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t c = unit(i);
    if (c >= 0x20) continue;
    flush(i);
    writer.Control(c);
    run = i + 1;
  }
  flush(units);
}

}  // namespace

ByteReader read(const ByteReader& stream, std::uint64_t from, std::uint64_t to) {
  if (to > stream.size() || from > to) ByteReader::Violation();
  return stream.Sub(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

void convertTextSub(const ByteReader& word, const ByteReader& table, std::string& text) {
  const std::uint64_t fc_clx = read(word, kFibFcClx, kFibFcClx + 4).U32At(0);
  const std::uint64_t lcb_clx = read(word, kFibLcbClx, kFibLcbClx + 4).U32At(0);
  if (lcb_clx == 0) throw ExtractFailure(kClxEmpty);
  if (fc_clx + lcb_clx > table.size()) throw ExtractFailure(kClxOutsideTable);
  const ByteReader clx = read(table, fc_clx, fc_clx + lcb_clx);

  const std::uint64_t pcdt = skipPropertyModifiers(clx);
  if (pcdt >= clx.size() || clx.U8At(pcdt) != kClxPcdt) return;
  const std::uint64_t lcb = read(clx, pcdt + 1, pcdt + 5).U32At(0);
  const std::uint64_t ncp = lcb / 12 + 1;
  const std::uint64_t descriptors_at = pcdt + 5 + 4 * ncp;
  const ByteReader cps = read(clx, pcdt + 5, descriptors_at);
  const std::uint64_t count = (clx.size() - descriptors_at) / 8;
  if (count >= ncp) throw ExtractFailure(kClxTooManyPieces);

  // Pieces of a sound document are disjoint runs of the stream, so together they hold no more
  // bytes than it does; the bound keeps crafted overlapping pieces from multiplying the work.
  std::uint64_t budget = word.size();
  TextWriter writer(text);
  for (std::uint64_t k = 1; k <= count; ++k) {
    const std::uint64_t cp_prev = cps.U32At(4 * (k - 1));
    const std::uint64_t cp = cps.U32At(4 * k);
    if (cp < cp_prev) ByteReader::Violation();
    const std::uint64_t chars = cp - cp_prev;
    const std::uint64_t descriptor = descriptors_at + 8 * (k - 1);
    const std::uint32_t fc = read(clx, descriptor + 2, descriptor + 6).U32At(0);
    const bool eight_bit = (fc & kFcCompressed) != 0;
    const std::uint64_t start = eight_bit ? (fc & kFcMask) / 2 : (fc & kFcMask);
    const std::uint64_t length = eight_bit ? chars : 2 * chars;
    if (length > budget) ByteReader::Violation();
    budget -= length;
    const ByteReader bytes = read(word, start, start + length);

    if (eight_bit) {
      appendEightBit(bytes, writer, text);
    } else {
      appendUtf16(bytes, writer);
    }
    if (text.size() > kTextLimit) return;
  }
}

}  // namespace quorvel::extract::doc
