#pragma once
// Text of MHT web archives: MIME multipart messages whose text/html parts are decoded
// (quoted-printable, base64), brought to UTF-8 from their declared or sniffed encoding and
// turned into text with decorations kept. There is no text limit.
#include <cstdint>
#include <string>

#include "extract/util/text_result.h"

namespace quorvel::extract::mht {

// The text of the archive at path; a file that cannot be opened raises ExtractFailure, a message
// or part that cannot be decoded raises its error as an outcome with no text.
std::string ConvertText(const std::string& path);

// The same for an archive held in memory.
std::string ConvertBytes(const std::uint8_t* data, std::size_t size);

}  // namespace quorvel::extract::mht
