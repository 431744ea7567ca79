#include "extract/doc/text_writer.h"

namespace quorvel::extract::doc {

void TextWriter::Control(char16_t c) {
  switch (c) {
    case kFieldBegin:
      fields_.push_back(true);
      ++hidden_;
      return;
    case kFieldSeparator:
      // A second separator in one field changes nothing; one outside every field is ignored.
      if (!fields_.empty() && fields_.back()) {
        fields_.back() = false;
        --hidden_;
      }
      return;
    case kFieldEnd:
      if (fields_.empty()) return;  // an end without a beginning
      if (fields_.back()) --hidden_;
      fields_.pop_back();
      return;
    default:
      break;
  }
  if (hidden_ != 0) return;
  switch (c) {
    case kParagraphMark:
    case kLineBreak:
    case kPageBreak:
    case kTab:
      text_.push_back(static_cast<char>(c));  // white space that the clean-up makes a space
      return;
    case kCellMark:
      text_.push_back('\t');  // the clean-up drops 0x07 itself
      return;
    case kNonBreakingHyphen:
      text_.push_back('-');  // shown as a hyphen; dropped, it would join the words around it
      return;
    default:
      return;  // object anchors, note and comment references: no text
  }
}

}  // namespace quorvel::extract::doc
