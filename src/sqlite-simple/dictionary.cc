/*
 * Builds the user's word list and finds its words in text. Loading reads the file, folds each line
 * with the tokenizer's own DecodeAt and files the word under its first character; LongestMatch
 * folds the text the same way and looks only at that character's bucket. The order that Add keeps
 * within a bucket is what lets a search stop at the first fit.
 */
#include "sqlite-simple/dictionary.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "sqlite-simple/messages.h"
#include "sqlite-simple/text_chars.h"
#include "extract/util/utf8/append.h"

namespace quorvel::sqlite_simple {
namespace {

std::string_view TrimLine(std::string_view line) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!line.empty() && is_space(line.front())) line.remove_prefix(1);
  while (!line.empty() && is_space(line.back())) line.remove_suffix(1);
  return line;
}

// The folded characters of a word, or empty when it is not UTF-8 or is too long.
std::u32string FoldWord(std::string_view word) {
  std::u32string chars;
  int size = static_cast<int>(word.size());
  for (int pos = 0; pos < size;) {
    TextChar c = DecodeAt(word.data(), size, pos);
    // The size is tested before the push, so 32 characters pass and a 33rd discards the word.
    if (!c.valid || chars.size() == kMaxWordChars) return {};
    chars.push_back(c.folded);
    pos = c.next;
  }
  return chars;
}

bool ContinuesWord(CharKind kind) { return kind == CharKind::kWord || kind == CharKind::kMark; }

}  // namespace

Dictionary Dictionary::FromText(std::string_view lines) {
  Dictionary dict;
  while (!lines.empty()) {
    std::size_t eol = lines.find('\n');
    std::string_view line = lines.substr(0, eol);
    lines.remove_prefix(eol == std::string_view::npos ? lines.size() : eol + 1);
    // A single character is no use as an entry, since the tokenizer takes a match only when it is
    // longer than its own token.
    if (std::u32string chars = FoldWord(TrimLine(line)); chars.size() >= 2) dict.Add(std::move(chars));
  }
  return dict;
}

void Dictionary::Add(std::u32string chars) {
  std::vector<Word>& bucket = by_first_char_[chars.front()];
  auto same = [&](const Word& w) { return w.chars == chars; };
  // A bucket that was just created is empty, so the word is added; no bucket ever stays empty, and
  // LongestMatch may call front() on it.
  if (std::any_of(bucket.begin(), bucket.end(), same)) return;
  Word word{std::move(chars), {}};
  for (char32_t c : word.chars) extract::utf8::AppendCodePoint(word.utf8, c);
  auto longer = [](const Word& a, const Word& b) { return a.chars.size() > b.chars.size(); };
  // Lengths 4, 2 and a new 3 become 4, 3, 2. LongestMatch relies on this order.
  bucket.insert(std::upper_bound(bucket.begin(), bucket.end(), word, longer), std::move(word));
  ++words_;
}

WordMatch Dictionary::LongestMatch(const char* text, int size, int pos) const {
  if (pos >= size) return {};
  // Decode the look-ahead once: one more character than the longest word, to see the boundary.
  std::array<TextChar, kMaxWordChars + 1> ahead;
  ahead[0] = DecodeAt(text, size, pos);
  auto bucket = by_first_char_.find(ahead[0].folded);
  // Bad bytes fold to 0, just as a NUL character does, so the lookup alone cannot reject them.
  if (!ahead[0].valid || bucket == by_first_char_.end()) return {};
  std::size_t longest = bucket->second.front().chars.size();
  std::size_t decoded = 1;
  // With a longest word of 3, up to 4 characters are decoded. Decoding stops early at the end of
  // the text or after a bad sequence.
  while (decoded <= longest && ahead[decoded - 1].next < size && ahead[decoded - 1].valid) {
    ahead[decoded] = DecodeAt(text, size, ahead[decoded - 1].next);
    ++decoded;
  }
  // The first fit is the longest. For the word "中ab", the text "中abc" is refused because c
  // continues the run, and shorter words get their turn.
  for (const Word& word : bucket->second) {
    std::size_t n = word.chars.size();
    if (n > decoded) continue;
    bool same = true;
    for (std::size_t i = 0; i < n && same; ++i) same = ahead[i].valid && ahead[i].folded == word.chars[i];
    if (!same) continue;
    // A word that stops inside a run of letters would cut that run in two.
    if (n < decoded && ahead[n].valid && ContinuesWord(ahead[n].kind) && ContinuesWord(ahead[n - 1].kind)) continue;
    return {ahead[n - 1].next, static_cast<int>(n), word.utf8};
  }
  return {};
}

Expected<std::shared_ptr<const Dictionary>> LoadDictionaryFolder(const std::string& folder) {
  struct stat st {};
  // stat would stop at an embedded NUL and test a shorter path than the one given.
  if (folder.empty() || folder.find('\0') != std::string::npos || ::stat(folder.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode)) {
    return Fail(kNoSuchFolder + folder);
  }
  std::string path = folder + "/" + kDictFileName;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::make_shared<const Dictionary>();  // the word list is optional
    return Fail(kCannotRead + path + ": " + std::strerror(errno));
  }
  std::ifstream in(path, std::ios::binary);
  // st now describes the file itself. The type is tested as well because opening a directory for
  // reading can succeed.
  if (!S_ISREG(st.st_mode) || !in) return Fail(kCannotRead + path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Fail(kCannotRead + path);
  return std::make_shared<const Dictionary>(Dictionary::FromText(text));
}

}  // namespace quorvel::sqlite_simple
