/*
 * Walks the text once, forming at each start a default token, either one CJK character or a whole
 * run, which a dictionary word may then replace.
 */
#include "sqlite-simple/tokenizer.h"

#include <string>

#include "sqlite-simple/text_chars.h"
#include "extract/util/utf8/append.h"

namespace quorvel::sqlite_simple {

int Tokenize(const char* text, int size, const Dictionary* dict, TokenFn emit, void* ctx) {
  if (dict && dict->empty()) dict = nullptr;
  std::string token;
  for (int pos = 0; pos < size;) {
    TextChar first = DecodeAt(text, size, pos);
    if (first.kind == CharKind::kSkip || first.kind == CharKind::kMark) {
      pos = first.next;
      continue;
    }
    token.clear();
    extract::utf8::AppendCodePoint(token, first.folded);
    int end = first.next;
    int chars = 1;
    if (first.kind == CharKind::kWord) {
      while (end < size) {
        TextChar c = DecodeAt(text, size, end);
        if (c.kind != CharKind::kWord && c.kind != CharKind::kMark) break;
        // Marks count as characters here, as they do in LongestMatch, so the two lengths compare
        // fairly.
        extract::utf8::AppendCodePoint(token, c.folded);
        end = c.next;
        ++chars;
      }
    }
    if (dict) {
      // At "中" the default has 1 character; the word "中文" has 2 and wins. On a tie the default
      // stands.
      if (WordMatch match = dict->LongestMatch(text, size, pos); match.chars > chars) {
        token.assign(match.word);
        end = match.end;
      }
    }
    if (int rc = emit(ctx, token.data(), static_cast<int>(token.size()), pos, end)) return rc;
    pos = end;
  }
  return 0;
}

}  // namespace quorvel::sqlite_simple
