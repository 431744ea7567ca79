#pragma once
// The two pieces of Go's syntax that the command line shows through: integer literals as
// accepted for an integer option, and quoted strings as printed in messages.
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::flags {

enum class IntError { None, Syntax, Range };

// A signed 64-bit integer in Go literal syntax: optional sign, then decimal, 0x/0o/0b or a
// leading-0 octal, with underscores allowed between digits.
IntError ParseGoInt(std::string_view text, std::int64_t& value);

// The text as a double-quoted Go string literal, with escapes for control characters and bytes
// that are not valid UTF-8.
std::string GoQuote(std::string_view text);

}  // namespace quorvel::flags
