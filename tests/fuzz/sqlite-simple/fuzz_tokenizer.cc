// Tokenizes arbitrary bytes. Input: dictionary lines, a NUL byte, then the text; without a NUL
// the whole input is the text and no dictionary is used. Every token must lie inside the text,
// in order, start on a character, cover valid UTF-8, and (without a dictionary) tokenize to itself,
// so that a query for an indexed token finds it.
#include <unicode/utf8.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sqlite-simple/tokenizer.h"

using quorvel::sqlite_simple::Dictionary;
using quorvel::sqlite_simple::Tokenize;

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

bool ValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  std::int32_t i = 0, n = static_cast<std::int32_t>(s.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

struct Check {
  std::string_view text;
  const Dictionary* dict;
  int last_end = 0;
};

int CollectOne(void* ctx, const char* token, int size, int, int) {
  auto* out = static_cast<std::string*>(ctx);
  *out += std::string(token, static_cast<std::size_t>(size)) + '\n';
  return 0;
}

int CheckToken(void* ctx, const char* token, int size, int start, int end) {
  auto* check = static_cast<Check*>(ctx);
  std::string_view t(token, static_cast<std::size_t>(size));
  Require(size > 0 && start >= check->last_end && start < end && end <= static_cast<int>(check->text.size()));
  Require((static_cast<unsigned char>(check->text[start]) & 0xC0) != 0x80);
  Require(ValidUtf8(t) && ValidUtf8(check->text.substr(start, end - start)));
  if (check->dict == nullptr) {
    std::string again;
    Tokenize(token, size, nullptr, CollectOne, &again);
    Require(again == std::string(t) + '\n');
  }
  check->last_end = end;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > INT_MAX / 2) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  Dictionary dict;
  Check check{input, nullptr};
  if (std::size_t nul = input.find('\0'); nul != std::string_view::npos) {
    dict = Dictionary::FromText(input.substr(0, nul));
    check = Check{input.substr(nul + 1), &dict};
  }
  Tokenize(check.text.data(), static_cast<int>(check.text.size()), check.dict, CheckToken, &check);
  return 0;
}
