#include "util/log/cut.h"

#include "util/log/messages.h"

namespace quorvel::log::detail {
namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

void AppendNote(std::string& out, std::size_t full_length) {
  out += msg::kCutBefore;
  out += std::to_string(full_length);
  out += msg::kCutAfter;
}

}  // namespace

std::size_t Utf8CutLength(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text.size();
  // text[max] is the first byte left out; while it continues a character, that character
  // started before the cut and goes too.
  std::size_t cut = max;
  for (int steps = 0; steps < 3 && cut > 0 && IsContinuation(text[cut]); ++steps) --cut;
  return IsContinuation(text[cut]) ? max : cut;
}

void AppendBounded(std::string& out, std::string_view text, std::size_t max) {
  if (text.size() <= max) {
    out += text;
    return;
  }
  out += text.substr(0, Utf8CutLength(text, max));
  AppendNote(out, text.size());
}

void BoundTail(std::string& out, std::size_t from, std::size_t max) {
  if (out.size() <= from || out.size() - from <= max) return;
  const std::size_t full = out.size() - from;
  out.resize(from + Utf8CutLength(std::string_view(out).substr(from), max));
  AppendNote(out, full);
}

}  // namespace quorvel::log::detail
