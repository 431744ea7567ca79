#pragma once
// How a reader's run becomes the dispatcher's answer: its text, or its failure as the error.
#include <functional>
#include <string>

#include "extract/util/text_result.h"

namespace quorvel::extract::convert {

// Runs read() and never raises. An ExtractFailure outcome gives its error with the text read so
// far; anything else raised is logged at error level (the path followed directly by its text) and
// gives its text as the error with empty text.
TextResult Answer(const std::string& path, const std::function<std::string()>& read);

}  // namespace quorvel::extract::convert
