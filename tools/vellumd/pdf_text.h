#pragma once
// The text of a PDF file through poppler, page after page.
#include <cstddef>
#include <string>

#include "extract/util/isolate/isolated_child.h"

namespace quorvel::vellumd {

struct PdfTextResult {
  std::string text;   // UTF-8; pages separated by a line feed
  std::string error;  // empty on success
};

// Stops adding pages once the text is longer than max_size bytes.
// Not safe to call from several threads at once (poppler's global state).
PdfTextResult PdfText(const std::string& path, std::size_t max_size);

// PdfText in a worker process under the budget; safe from several threads at once. A worker that
// overruns is killed and the error names the limit.
PdfTextResult PdfTextBounded(const std::string& path, std::size_t max_size, const extract::isolate::Budget& budget);

}  // namespace quorvel::vellumd
