#pragma once
// Bounds on what one entry may add to a log: a 4 MiB request must not add 4 MiB to every
// destination. A value longer than its bound keeps its first bytes, cut on a UTF-8 character
// boundary, followed by a note of its full length.
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::log {

// Each operand of an entry, after formatting.
inline constexpr std::size_t kMaxOperandBytes = 4 * 1024;
// The whole message of an entry: room for a label and a few cut operands, a bound on many.
inline constexpr std::size_t kMaxMessageBytes = 16 * 1024;

namespace detail {

// The largest length <= max that does not end inside a UTF-8 character of text. Bytes that are
// not UTF-8 (file names need not be) are cut anywhere after at most three steps back.
std::size_t Utf8CutLength(std::string_view text, std::size_t max);

// Appends text to out, cut to max bytes with the note when longer.
void AppendBounded(std::string& out, std::string_view text, std::size_t max);

// Cuts what out holds after from to max bytes, with the note, when longer.
void BoundTail(std::string& out, std::size_t from, std::size_t max);

}  // namespace detail
}  // namespace quorvel::log
