#pragma once
// Text of PowerPoint binary presentations (".ppt"): the text atoms of the "PowerPoint Document"
// stream in the order in which they lie in it, each followed by ",".
#include <cstddef>
#include <cstdint>
#include <string>

#include "extract/util/text_result.h"

namespace quorvel::extract::ppt {

inline constexpr const char* kNoDocumentStream = "ppt: no \"PowerPoint Document\" stream";

// The presentation's text, not yet cleaned. Failures (no compound file, no document stream,
// "file issue") are raised as ExtractFailure.
std::string ConvertText(const std::string& path);

// The same for a presentation held in memory.
std::string ConvertBytes(const std::uint8_t* data, std::size_t size);

}  // namespace quorvel::extract::ppt
