#pragma once
// The 8-bit decodings of RTF escapes: the code pages that \ansicpg can name, and GB18030 for
// escapes written without a known code page.
#include <string_view>

#include "extract/util/codepage/single_byte.h"

namespace quorvel::extract::rtf {

// The code page named by an \ansicpg argument ("437", "1252", ...), or null for any other text.
const codepage::SingleByteCodePage* FindCodePage(std::string_view argument);

}  // namespace quorvel::extract::rtf
