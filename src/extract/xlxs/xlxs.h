#pragma once
// Text of XLSX workbooks: for each sheet in workbook order, each row's shown cell values from
// column A to the last one with a value, each followed by ",", and a line feed after the row.
// A workbook that cannot be opened raises its error as an outcome; sheets and rows that cannot be read are left
// out.
#include <cstdint>
#include <string>

#include "extract/util/text_result.h"

namespace quorvel::extract::xlxs {

std::string ConvertText(const std::string& path);
std::string ConvertBytes(const std::uint8_t* data, std::size_t size);

}  // namespace quorvel::extract::xlxs
