/*
 * Answers whether a text holds a term just as SQLite's LIKE would, comparing folded bytes wherever
 * that gives the same result. The constructor sorts the term into one of three ways and builds the
 * search tables, so this work is done once per term. For each text, In then takes the bytes'
 * answer or hands the text to sqlite3_strlike. The byte search jumps with memchr to a non-letter
 * of the term if there is one, else moves along by a shift table.
 */
#include "datastore/like_contains.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "extract/util/utf8/well_formed.h"

namespace quorvel::datastore {
namespace {

unsigned char FoldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

bool IsAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// U+FFFD, U+FFFE and U+FFFF: LIKE reads the last two as the first, so their bytes say too little.
bool HoldsReplacementOrNonCharacter(std::string_view term) {
  for (std::string_view seq : {"\xEF\xBF\xBD", "\xEF\xBF\xBE", "\xEF\xBF\xBF"})
    if (term.find(seq) != std::string_view::npos) return true;
  return false;
}

}  // namespace

std::string EscapeLike(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch == '%' || ch == '_' || ch == '\\') out += '\\';
    out += ch;
  }
  return out;
}

LikeContains::LikeContains(std::string_view term) : pattern_("%" + EscapeLike(term) + "%") {
  if (term.find('\0') != std::string_view::npos || !extract::utf8::IsWellFormed(term) ||
      HoldsReplacementOrNonCharacter(term)) {
    way_ = Way::kLike;
  } else if (std::all_of(term.begin(), term.end(), IsAscii)) {
    way_ = Way::kFoldedBytes;
  } else {
    way_ = Way::kFoldedBytesIfWellFormed;
  }
  folded_.resize(term.size());
  std::transform(term.begin(), term.end(), folded_.begin(),
                 [](char c) { return static_cast<char>(FoldAscii(static_cast<unsigned char>(c))); });
  const std::size_t n = folded_.size();
  // Walks back from the end to the last byte that is neither letter nor space; a space serves only
  // when nothing better turns up. In "a b.txt" the anchor is the dot at 3, in "my file" the space
  // at 2.
  for (std::size_t i = n; i-- > 0;) {
    const char c = folded_[i];
    if (c >= 'a' && c <= 'z') continue;
    if (anchor_ == std::string::npos || folded_[anchor_] == ' ') anchor_ = i;
    if (c != ' ') break;
  }
  shift_.fill(n);
  // The last byte is left out, or its shift would be 0 and the search would stand still: "abcb"
  // gives a 3, b 2, c 1 and other bytes 4.
  for (std::size_t i = 0; i + 1 < n; ++i) shift_[static_cast<unsigned char>(folded_[i])] = n - 1 - i;
}

bool LikeContains::In(const char* text, std::size_t bytes) const {
  if (way_ == Way::kLike) return sqlite3_strlike(pattern_.c_str(), text, '\\') == 0;
  // LIKE reads the text up to its first NUL.
  const void* nul = std::memchr(text, '\0', bytes);
  const std::string_view read(text, nul == nullptr ? bytes : static_cast<std::size_t>(static_cast<const char*>(nul) - text));
  const bool found = FoldedBytesHold(read);
  if (way_ == Way::kFoldedBytes || extract::utf8::IsWellFormed(read)) return found;
  return sqlite3_strlike(pattern_.c_str(), text, '\\') == 0;
}

bool LikeContains::FoldedBytesHold(std::string_view text) const {
  // An empty term is in every text, as with LIKE '%%'. Past these two checks the searches rely on
  // a term of at least one byte and a text no shorter than it.
  if (folded_.empty()) return true;
  if (text.size() < folded_.size()) return false;
  return anchor_ != std::string::npos ? AnchoredHold(text) : ShiftedHold(text);
}

bool LikeContains::FoldedEqualAt(const char* at) const {
  for (std::size_t i = 0; i < folded_.size(); ++i)
    if (FoldAscii(static_cast<unsigned char>(at[i])) != static_cast<unsigned char>(folded_[i])) return false;
  return true;
}

bool LikeContains::AnchoredHold(std::string_view text) const {
  // The anchor's byte stands for itself in the folded text, so memchr finds every place where
  // the term could be, and only those are compared.
  const std::size_t n = folded_.size();
  const char anchor = folded_[anchor_];
  const char* from = text.data() + anchor_;
  // A 10-byte text and a 4-byte term with anchor 1: the term can start at 0 to 6, the anchor stand
  // at 1 to 7, so end is 8.
  const char* const end = text.data() + (text.size() - n) + anchor_ + 1;  // one past the last anchor place
  while (from < end) {
    const auto* found = static_cast<const char*>(std::memchr(from, anchor, static_cast<std::size_t>(end - from)));
    if (found == nullptr) return false;
    if (FoldedEqualAt(found - anchor_)) return true;
    from = found + 1;
  }
  return false;
}

bool LikeContains::ShiftedHold(std::string_view text) const {
  // Boyer-Moore-Horspool over folded bytes.
  const std::size_t n = folded_.size();
  const auto last = static_cast<unsigned char>(folded_[n - 1]);
  for (std::size_t at = 0; at + n <= text.size();) {
    const unsigned char end = FoldAscii(static_cast<unsigned char>(text[at + n - 1]));
    if (end == last) {
      std::size_t i = 0;
      while (i + 1 < n && FoldAscii(static_cast<unsigned char>(text[at + i])) == static_cast<unsigned char>(folded_[i]))
        ++i;
      if (i + 1 == n) return true;
    }
    at += shift_[end];
  }
  return false;
}

}  // namespace quorvel::datastore
