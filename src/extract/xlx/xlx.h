#pragma once
// Text of Excel binary workbooks (".xls", BIFF8 and BIFF5): the value cells of every sheet in
// sheet order, each followed by ",", up to the text limit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "extract/util/text_result.h"

namespace quorvel::extract::xlx {

// The workbook's text, not yet cleaned. Every failure (a file that
// cannot be opened or is no compound file, no workbook stream, "file issue" and the guards
// "book memory issue", "sheet memory issue", "book loop issue", "sheet loop issue") is raised as
// ExtractFailure.
std::string CovertText(const std::string& path);

// The same for a compound file held in memory.
std::string CovertBytes(const std::uint8_t* data, std::size_t size);

// The same for a bare workbook stream (the content of the "Workbook" or "Book" stream).
std::string CovertStream(std::vector<std::uint8_t> stream);

}  // namespace quorvel::extract::xlx
