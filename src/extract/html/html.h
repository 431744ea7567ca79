#pragma once
// Text of HTML pages: the bytes brought to UTF-8 from their detected character set, then the
// readable text without link targets or decorations. There is no text limit.
#include <string>
#include <string_view>

#include "extract/util/text_result.h"

namespace quorvel::extract::html {

// The text of an HTML document given as bytes; it never fails.
std::string StripText(std::string_view bytes);

// The text of the HTML file at path; raises the outcome when it cannot be opened.
std::string ConvertText(const std::string& path);

}  // namespace quorvel::extract::html
