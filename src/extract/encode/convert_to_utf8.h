#pragma once
// Brings text of an unknown character set to UTF-8: detect the set (ICU), then convert (iconv).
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

// Every candidate the detector finds for the bytes (as plain text, no markup filter), best first.
std::vector<CharsetCandidate> DetectCharsets(std::string_view bytes);

// Picks the candidate with the highest confidence, the first of equals, except that GB18030 wins a
// tie. Empty when there is no candidate with a confidence above 0.
std::string ChooseCharset(const std::vector<CharsetCandidate>& candidates);

// The name iconv knows for a detected character set.
std::string IconvCharsetName(const std::string& detected);

// The bytes converted to UTF-8 from their detected character set. When iconv cannot open the set,
// the bytes unchanged with the error; when the conversion meets an invalid sequence or yields
// nothing, the bytes unchanged without an error.
TextResult ConvertToUtf8(std::string_view bytes);

}  // namespace quorvel::extract::encode
