#pragma once
// The clean-up every extracted text goes through: one line of valid UTF-8 without controls or
// symbols, so that the index and its fragments hold only searchable text.
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::extract::convert {

// One character's clean-up: line ends and every other white space become one space; symbols at or
// above U+0080 (Sm, Sc, Sk, So, including U+FFFD) and control characters are dropped (none);
// anything else is kept.
std::optional<char32_t> fixUtf(char32_t c);

// The text with every character mapped through fixUtf and every byte that is not part of a valid
// UTF-8 sequence dropped.
std::string CleanText(std::string_view text);

// CleanText in the text's own bytes, without a second buffer: long texts cost half the memory.
void CleanTextInPlace(std::string& text);

}  // namespace quorvel::extract::convert
