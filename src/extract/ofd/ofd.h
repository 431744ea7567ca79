#pragma once
// Text of OFD documents: only the values of the "Title" attributes of Doc_0/Document.xml (the
// outline), between two line feeds; the page content is not read. No text limit applies.
#include <cstdint>
#include <string>
#include <vector>

#include "extract/util/text_result.h"

namespace quorvel::extract::ofd {

std::string ConvertText(const std::string& path);
std::string ConvertOfd(std::vector<std::uint8_t> bytes);

}  // namespace quorvel::extract::ofd
