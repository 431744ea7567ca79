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

}  // namespace quorvel::extract
