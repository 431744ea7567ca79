#pragma once
// Plain text files: their first bytes as they are, before any character-set conversion.
#include <string>

#include "extract/util/text_result.h"

namespace quorvel::extract::txt {

// At most kTextLimit + 1 bytes of the file. A file that cannot be opened raises ExtractFailure
// with the system's text; a read error ends the text like the end of the file.
std::string ConvertText(const std::string& path);

}  // namespace quorvel::extract::txt
