#pragma once
// The user's word list: words that the tokenizer keeps as single tokens. Words are stored folded
// exactly as the tokenizer folds text, so matching ignores case and full-width forms.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/base/error.h"

namespace quorvel::sqlite_simple {

// Longer words are ignored on loading; this bounds the look-ahead of a match.
inline constexpr int kMaxWordChars = 32;

struct WordMatch {
  int end = 0;            // byte offset just past the matched text
  int chars = 0;          // characters matched; 0 when no word matched
  std::string_view word;  // the folded word, valid while the dictionary lives
};

class Dictionary {
 public:
  // One word per line; blank lines, lines that are not UTF-8 and over-long words are skipped.
  static Dictionary FromText(std::string_view lines);

  bool empty() const { return by_first_char_.empty(); }
  std::size_t size() const { return words_; }

  // The longest word that starts at text[pos] and does not end inside a run of word characters.
  WordMatch LongestMatch(const char* text, int size, int pos) const;

 private:
  struct Word {
    std::u32string chars;  // folded, first character included
    std::string utf8;
  };
  void Add(std::u32string chars);

  std::unordered_map<char32_t, std::vector<Word>> by_first_char_;  // longest first
  std::size_t words_ = 0;
};

// Loads `folder`/user.dict.utf8; a folder without that file gives an empty dictionary. Fails
// when the folder is missing or the file cannot be read.
Expected<std::shared_ptr<const Dictionary>> LoadDictionaryFolder(const std::string& folder);

}  // namespace quorvel::sqlite_simple
