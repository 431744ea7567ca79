#pragma once
// Brings text of an unknown character set to UTF-8: detect the set on a leading sample (ICU, and
// uchardet when ICU is unsure), then convert the whole text (iconv), which confirms the choice.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "extract/util/text_result.h"

namespace quorvel::extract::encode {

// One answer of the character-set detector: a name as ICU spells it and a confidence 0..100.
struct CharsetCandidate {
  std::string name;
  int confidence = 0;
};

// Below this confidence ICU's choice is weak and uchardet decides. On short texts ICU names
// single-byte pages with up to 66 for East Asian text that uchardet reads right; bench_encoding
// prints the table for other values.
inline constexpr int kWeakConfidence = 70;

// Detection reads at most this many leading bytes; more does not change its answers
// (bench_encoding's sample table) and costs time in proportion.
inline constexpr std::size_t kSampleBytes = 8 * 1024;

// Every candidate the detector finds for the bytes (as plain text, no markup filter), best first.
std::vector<CharsetCandidate> DetectCharsets(std::string_view bytes);

// Picks the candidate with the highest confidence, the first of equals, except that GB18030 wins a
// tie; candidates that usable() rejects are passed over. Empty when there is no usable candidate
// with a confidence above 0.
std::string ChooseCharset(const std::vector<CharsetCandidate>& candidates,
                          const std::function<bool(const std::string&)>& usable = {});

// uchardet's answer for the bytes as iconv names it; empty when it has none.
std::string DetectWithUchardet(std::string_view bytes);

// True when iconv can convert from the set (names as iconv spells them); remembered per thread.
bool IconvCanOpen(const std::string& iconv_name);

// The set of the bytes as iconv names it: ICU's choice among the sets iconv can open, or
// uchardet's answer when that choice has a confidence below weak_below. Empty when neither knows.
std::string DetectCharset(std::string_view bytes, int weak_below = kWeakConfidence);

// The name iconv knows for a detected character set.
std::string IconvCharsetName(const std::string& detected);

// The leading bytes that detection reads: at most kSampleBytes (limit), ending on a character
// boundary of the common sets where one lies near the end (an even length, for UTF-16).
std::string_view LeadingSample(std::string_view bytes, std::size_t limit = kSampleBytes);

// The bytes converted to UTF-8 from their detected character set, detected on the leading sample.
// When the whole text does not convert, detection runs again on all of it. When iconv cannot open
// the set, the bytes unchanged with the error; when the conversion meets an invalid sequence or
// yields nothing, the bytes unchanged without an error.
TextResult ConvertToUtf8(std::string_view bytes);
// The same, giving the bytes themselves back where they are the text (UTF-8), without a copy.
TextResult ConvertToUtf8(std::string&& bytes);

}  // namespace quorvel::extract::encode
