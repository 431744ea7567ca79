#pragma once
// The text of a PDF file through poppler, page after page.
#include <cstddef>
#include <string>

namespace quorvel::vellumd {

struct PdfTextResult {
  std::string text;   // UTF-8; pages separated by a line feed
  std::string error;  // empty on success
};

// Stops adding pages once the text is longer than max_size bytes.
PdfTextResult PdfText(const std::string& path, std::size_t max_size);

}  // namespace quorvel::vellumd
