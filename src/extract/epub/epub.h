#pragma once
// Text of EPUB books: the HTML members (names ending in "html" or "htm", case-sensitive) in the
// archive's order, converted to text and joined with nothing between; no more members are read
// once the text is longer than the text limit. A file that cannot be opened gives the system's
// error; one that is no ZIP archive raises ExtractFailure with libzip's text.
#include <cstdint>
#include <string>

#include "extract/util/text_result.h"

namespace quorvel::extract::epub {

std::string ConvertText(const std::string& path);
std::string ConvertEpub(const std::string& path);
std::string ConvertEpubBytes(const std::uint8_t* data, std::size_t size);

}  // namespace quorvel::extract::epub
