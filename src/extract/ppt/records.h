#pragma once
// The record walk over a "PowerPoint Document" stream.
#include <cstdint>
#include <string>

#include "extract/util/byte_reader.h"

namespace quorvel::extract::ppt {

// Record types the walk acts on.
enum RecType : std::uint16_t {
  kDocument = 0x03E8,
  kContainer03EC = 0x03EC,
  kSlide = 0x03EE,
  kNotes = 0x03F0,
  kDrawing = 0x040C,
  kList = 0x07D0,
  kTextCharsAtom = 0x0FA0,
  kTextBytesAtom = 0x0FA8,
  kCString = 0x0FBA,
  kSlideListWithText = 0x0FF0,
  kDrawingContainer = 0xF002,
  kShapeGroupContainer = 0xF003,
  kShapeContainer = 0xF004,
  kClientTextbox = 0xF00D,
};

inline constexpr std::uint64_t kHeaderSize = 8;

struct ParsedRecord {
  std::uint64_t advance;
  bool took_text;
};

// The bytes [from, to) of stream; a range past its end is a file issue.
ByteReader read(const ByteReader& stream, std::uint64_t from, std::uint64_t to);

// Acts on the record at position: a text atom's text is appended to text, a listed container is
// entered (advance past its header only, so its children come next), anything else is skipped.
ParsedRecord parseRecord(std::uint16_t rec_type, std::uint32_t rec_len, std::uint64_t position,
                         const ByteReader& stream, std::string& text);

// Walks the records of the stream from its start, appending each text atom followed by ","; stops
// once text is longer than kTextLimit.
std::string walkRecords(const ByteReader& stream);

}  // namespace quorvel::extract::ppt
