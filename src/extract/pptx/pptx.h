#pragma once
// Text of Office Open XML presentations: the slides and speaker notes in the archive's order
// (not slides first), between two line feeds. A file that cannot be opened gives the system's
// error; one that is no ZIP archive raises ExtractFailure with libzip's text; a damaged slide or
// notes part raises the outcome "error parsing '<part>': ..." with no text.
#include <cstdint>
#include <string>

#include "extract/util/text_result.h"

namespace quorvel::extract::pptx {

std::string ConvertText(const std::string& path);
std::string ConvertPptx(const std::string& path);
std::string ConvertPptxBytes(const std::uint8_t* data, std::size_t size);

}  // namespace quorvel::extract::pptx
