#pragma once
// The control characters of a Word document's text: separators that end a paragraph, line, cell,
// row, page or section, and the marks that delimit fields.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::extract::doc {

inline constexpr char16_t kCellMark = 0x07;
inline constexpr char16_t kTab = 0x09;
inline constexpr char16_t kLineBreak = 0x0B;
inline constexpr char16_t kPageBreak = 0x0C;  // also the section break
inline constexpr char16_t kParagraphMark = 0x0D;
inline constexpr char16_t kFieldBegin = 0x13;
inline constexpr char16_t kFieldSeparator = 0x14;
inline constexpr char16_t kFieldEnd = 0x15;
inline constexpr char16_t kNonBreakingHyphen = 0x1E;

// Appends a document's characters to a text, piece after piece: separators become white space
// that the clean-up turns into a space, a field shows only its result (its instruction, nested
// fields included, is dropped), and the other control characters (object anchors, note
// references) carry no text. Fields may span pieces, so one writer serves the whole document.
class TextWriter {
 public:
  explicit TextWriter(std::string& text) : text_(text) {}

  // A control character (below 0x20): its separator, or nothing.
  void Control(char16_t c);
  // Text without control characters, already UTF-8: kept unless inside a field instruction.
  void Visible(std::string_view utf8) {
    if (hidden_ == 0) text_.append(utf8);
  }
  // Whether text given now is kept (no field instruction is open).
  bool Shown() const { return hidden_ == 0; }

 private:
  std::string& text_;
  // One entry per open field: whether it is still in its instruction (before its separator).
  std::vector<bool> fields_;
  std::size_t hidden_ = 0;  // open fields still in their instruction
};

}  // namespace quorvel::extract::doc
