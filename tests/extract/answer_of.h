#pragma once
// A reader's run as the dispatcher answers for it, so that reader tests check the text and the
// error that reach gleand's reply.
#include <string>
#include <utility>

#include "extract/convert/answer.h"

namespace quorvel::extract {

template <typename Read>
TextResult AnswerOf(Read&& read) {
  return convert::Answer("", std::forward<Read>(read));
}

// Whether word stands as a word of its own in text after the dispatcher's clean-up (separators
// there are single spaces): glued neighbours do not count.
inline bool HasWord(const std::string& text, const std::string& word) {
  return (" " + text + " ").find(" " + word + " ") != std::string::npos;
}

}  // namespace quorvel::extract
