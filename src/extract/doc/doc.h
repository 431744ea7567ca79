#pragma once
// Text of Word binary documents (".doc", and ".wps" files that are compound files), read from the
// piece table without interpreting formatting. Paragraph, line, cell, row, page and section ends
// come out as white space so that words stay apart; fields give their result, not their code.
#include <cstddef>
#include <cstdint>
#include <string>

#include "extract/util/text_result.h"

namespace quorvel::extract::doc {

// The document's text, not yet cleaned. Every failure (no compound file, "file issue", a broken
// piece table) raises ExtractFailure (NotCompoundFile for a file without the signature).
std::string ConvertText(const std::string& path);

// The same for a document held in memory.
std::string ConvertBytes(const std::uint8_t* data, std::size_t size);

}  // namespace quorvel::extract::doc
