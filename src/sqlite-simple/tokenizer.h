#pragma once
// Splits UTF-8 text into search tokens: each CJK ideograph, kana and hangul syllable is a token of
// its own; a run of letters and digits is one word; words of the dictionary stay whole (longest
// match wins). Tokens are folded (case, full-width forms); everything else is dropped. Offsets
// are byte offsets into the input and always fall on character boundaries; bad bytes are skipped.
#include "sqlite-simple/dictionary.h"

namespace quorvel::sqlite_simple {

// Receives one token and its input bytes [start, end); a non-zero result stops the tokenizing.
using TokenFn = int (*)(void* ctx, const char* token, int size, int start, int end);

// Returns 0, or the first non-zero result of emit. dict may be null.
int Tokenize(const char* text, int size, const Dictionary* dict, TokenFn emit, void* ctx);

}  // namespace quorvel::sqlite_simple
