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

// The text with each run of white space as one space, trimmed: what separates words.
inline std::string Words(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (space) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// text with its commas (the cell separator of the spreadsheet readers, which the tokenizer splits
// at) read as spaces and runs of them folded into one, for HasWord on neighbouring cells.
inline std::string Spaced(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ',' || c == ' ') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace quorvel::extract
