#pragma once
// watchd's only diagnostics: lines on standard output, written whole so that lines of different
// threads never mix.
#include <string_view>

namespace watchd {

// Writes text as it is (callers end it with "\n") and flushes it.
void Print(std::string_view text);

}  // namespace watchd
