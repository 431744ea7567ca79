/*
 * Trims address text, checks it as dotted IPv4 and strips the IPv4-mapped prefix. The check and
 * the stripping both trim first, and the prefix goes only when a valid IPv4 address follows it.
 */
#include "util/common/ipv4.h"

#include <algorithm>
#include <cctype>

namespace quorvel::common {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool ValidOctet(std::string_view part) {
  // Three digits at most also keep the sum below from overflowing.
  if (part.empty() || part.size() > 3) return false;
  if (!std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  if (part.size() > 1 && part.front() == '0') return false;
  int value = 0;
  for (char c : part) value = value * 10 + (c - '0');
  return value <= 255;
}

}  // namespace

std::string TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

bool ValidIP4(std::string_view text) {
  const std::string trimmed = TrimBlanks(text);
  std::string_view rest = trimmed;
  for (int i = 0; i < 4; ++i) {
    const auto dot = rest.find('.');
    // The first three parts need a dot after them and the last must have none: "1.2.3" fails at
    // the third part, "1.2.3.4.5" at the fourth.
    if ((i < 3) != (dot != std::string_view::npos)) return false;
    if (!ValidOctet(rest.substr(0, dot))) return false;
    if (dot != std::string_view::npos) rest.remove_prefix(dot + 1);
  }
  return true;
}

std::string UnmappedIPv4(std::string_view address) {
  std::string text = TrimBlanks(address);
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  static constexpr std::string_view kMapped = "::ffff:";
  if (lower.rfind(kMapped, 0) == 0 && ValidIP4(std::string_view(text).substr(kMapped.size())))
    return text.substr(kMapped.size());
  return text;
}

}  // namespace quorvel::common
