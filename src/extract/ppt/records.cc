#include "extract/ppt/records.h"

#include "extract/doc/text_decode.h"
#include "extract/util/codepage/single_byte.h"
#include "extract/util/text_result.h"

namespace quorvel::extract::ppt {

namespace {

bool isEnteredContainer(std::uint16_t rec_type) {
  switch (rec_type) {
    case kDocument:
    case kContainer03EC:
    case kSlide:
    case kNotes:
    case kDrawing:
    case kList:
    case kSlideListWithText:
    case kDrawingContainer:
    case kShapeGroupContainer:
    case kShapeContainer:
    case kClientTextbox:
      return true;
    default:
      return false;
  }
}

// TextBytesAtom holds the low bytes of UTF-16 text, that is Latin-1.
void appendLatin1(const ByteReader& body, std::string& text) {
  const codepage::SingleByteCodePage& latin1 = codepage::SingleByteCodePage::Named("ISO-8859-1");
  for (std::size_t i = 0; i < body.size(); ++i) text.append(latin1.Utf8(body.data()[i]));
}

}  // namespace

ByteReader read(const ByteReader& stream, std::uint64_t from, std::uint64_t to) {
  if (to > stream.size() || from > to) ByteReader::Violation();
  return stream.Sub(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

ParsedRecord parseRecord(std::uint16_t rec_type, std::uint32_t rec_len, std::uint64_t position,
                         const ByteReader& stream, std::string& text) {
  const std::uint64_t whole = kHeaderSize + rec_len;
  if (isEnteredContainer(rec_type)) return {kHeaderSize, false};
  if (rec_type != kTextBytesAtom && rec_type != kTextCharsAtom && rec_type != kCString)
    return {whole, false};

  const ByteReader body = read(stream, position + kHeaderSize, position + whole);
  if (rec_type == kTextBytesAtom) {
    appendLatin1(body, text);
  } else {
    doc::AppendUtf16Le({reinterpret_cast<const char*>(body.data()), body.size()}, text);
  }
  return {whole, true};
}

// The walk is flat: entering a container only steps past its header, so there is no recursion to
// bound, and every step moves at least one header forward, so the loop ends within size / 8 steps.
std::string walkRecords(const ByteReader& stream) {
  std::string text;
  std::uint64_t position = 0;
  while (position < stream.size()) {
    const ByteReader header = read(stream, position, position + kHeaderSize);
    const ParsedRecord record =
        parseRecord(header.U16At(2), header.U32At(4), position, stream, text);
    if (record.took_text) text += ',';
    position += record.advance;
    if (text.size() > kTextLimit) break;
  }
  return text;
}

}  // namespace quorvel::extract::ppt
