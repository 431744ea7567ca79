#pragma once
// Conversions to UTF-8 that give exactly what glibc's iconv gives for the same bytes when an
// invalid or incomplete sequence stops it, without iconv's pass through UCS-4: UTF-16 in either
// byte order, GB18030 (gb18030.h) and the common stateless single-byte pages. Plain-text files
// in these sets are common and large, and iconv's two steps were most of their conversion time.
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::extract::codepage {

class SingleByteCodePage;

// Appends the UTF-8 of bytes in the set iconv names so to out, stopping where iconv's conversion
// stops (out then holds the text before the fault): true when all converted, false when stopped,
// nothing when the set has no direct conversion (iconv converts it).
std::optional<bool> AppendDirect(const std::string& iconv_name, std::string_view bytes, std::string& out);

// UTF-16 bytes; stops at an unpaired surrogate or an incomplete unit or pair. A byte-order mark is
// kept as U+FEFF, as iconv's UTF-16LE and UTF-16BE keep it.
bool AppendUtf16AsUtf8(std::string_view bytes, bool big_endian, std::string& out);

// Single-byte text in page; stops at a byte the page leaves undefined.
bool AppendSingleByteAsUtf8(std::string_view bytes, const SingleByteCodePage& page, std::string& out);

}  // namespace quorvel::extract::codepage
