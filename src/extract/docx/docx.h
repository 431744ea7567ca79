#pragma once
// Text of Office Open XML word-processing documents: the headers, a line feed, the body, a line
// feed, the footers. A file that is no ZIP archive raises ExtractFailure with libzip's text; a
// damaged part (docProps/core.xml included) raises the outcome "error parsing '<part>': ..." with
// no text.
#include <cstdint>
#include <map>
#include <string>

#include "extract/util/text_result.h"

namespace quorvel::extract::docx {

using Properties = std::map<std::string, std::string>;

std::string ConvertDocx(const std::string& path, Properties* properties = nullptr);
std::string ConvertDocxBytes(const std::uint8_t* data, std::size_t size, Properties* properties = nullptr);

}  // namespace quorvel::extract::docx
