#include "service/search_keyword.h"

#include <algorithm>

#include "service/messages.h"
#include "service/search_labels.h"
#include "util/log/log.h"

namespace quorvel::service {
namespace {

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";  // U+3000

bool IsAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The length of the Unicode white-space character (other than ASCII) that starts s, else 0.
std::size_t UnicodeSpaceAt(std::string_view s) {
  static constexpr std::string_view kSpaces[] = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
      "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
      "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
      "\xE3\x80\x80"};
  for (std::string_view sp : kSpaces)
    if (s.substr(0, sp.size()) == sp) return sp.size();
  return 0;
}

// The length of the Unicode white-space character (other than ASCII) that ends s, else 0.
std::size_t UnicodeSpaceBefore(std::string_view s) {
  for (std::size_t len = 2; len <= 3 && len <= s.size(); ++len)
    if (UnicodeSpaceAt(s.substr(s.size() - len)) == len) return len;
  return 0;
}

// The length of the white-space character that starts s, else 0.
std::size_t SpaceAtFront(std::string_view s) {
  if (!s.empty() && IsAsciiSpace(static_cast<unsigned char>(s.front()))) return 1;
  return UnicodeSpaceAt(s);
}

// The length of the white-space character that ends s, else 0.
std::size_t SpaceAtBack(std::string_view s) {
  if (!s.empty() && IsAsciiSpace(static_cast<unsigned char>(s.back()))) return 1;
  return UnicodeSpaceBefore(s);
}

std::string_view TrimSpace(std::string_view s) {
  while (std::size_t n = SpaceAtFront(s)) s.remove_prefix(n);
  while (std::size_t n = SpaceAtBack(s)) s.remove_suffix(n);
  return s;
}

std::string ReplaceIdeographicSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i, kIdeographicSpace.size()) == kIdeographicSpace) {
      out += ' ';
      i += kIdeographicSpace.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Calls each(term) for the terms of text in order while it returns true; false when stopped.
// Returns whether the text's pieces are alternatives.
template <typename Each>
bool ForEachTerm(std::string_view text, Each&& each) {
  const std::string plain = ReplaceIdeographicSpaces(text);
  const bool alternatives = plain.find('|') != std::string::npos;
  const char separator = alternatives ? '|' : ' ';
  std::string_view rest = plain;
  for (;;) {
    const std::size_t cut = rest.find(separator);
    std::string_view piece = TrimSpace(rest.substr(0, cut));
    if (!piece.empty() && !each(piece)) break;
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return alternatives;
}

// Whether text splits into more than kMaxSearchTerms terms; stops counting at the first too many.
bool TooManyTerms(std::string_view text) {
  std::size_t terms = 0;
  ForEachTerm(text, [&](std::string_view) { return ++terms <= kMaxSearchTerms; });
  return terms > kMaxSearchTerms;
}

bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

Keywords parseKeyword(std::string_view text) {
  Keywords out;
  const bool alternatives = ForEachTerm(text, [&](std::string_view term) {
    out.terms.emplace_back(term);
    return true;
  });
  out.joiner = std::string(alternatives ? kJoinOr : kJoinAnd);
  LOGD(label::kSearchStr, out.terms, out.joiner);
  return out;
}

Expected<void> CheckSearchLimits(const bean::SearchInfo& request) {
  const std::string_view texts[] = {request.Keyword, request.FileName, request.FolderKeyword};
  const bool nul = std::any_of(std::begin(texts), std::end(texts), HasNul) || HasNul(request.Tag) ||
                   std::any_of(request.Dirs.begin(), request.Dirs.end(), [](const std::string& d) { return HasNul(d); });
  if (nul) return Fail(msg::kNulInKeyword);
  if (request.Dirs.size() > kMaxSearchDirs) return Fail(msg::kTooManyDirs);
  if (std::any_of(std::begin(texts), std::end(texts), TooManyTerms)) return Fail(msg::kTooManyTerms);
  return {};
}

}  // namespace quorvel::service
