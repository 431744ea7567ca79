#pragma once
// UTF-16LE text of the binary Office formats. (Their 8-bit text is a single-byte code page:
// extract/util/codepage/single_byte.h.)
#include <string>
#include <string_view>

namespace quorvel::extract::doc {

// Appends UTF-16LE bytes to out as UTF-8. A leading byte-order mark is dropped; an unpaired
// surrogate becomes U+FFFD (which the clean-up drops) and a trailing odd byte is ignored, so the
// rest of the text is kept.
void AppendUtf16Le(std::string_view bytes, std::string& out);

}  // namespace quorvel::extract::doc
