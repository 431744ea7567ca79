#pragma once
// Content-based file-type detection, for documents whose extension is often wrong (a Word binary
// document saved as ".docx", RTF saved as ".doc", ...).
#include <string>
#include <string_view>

#include "util/base/error.h"

namespace quorvel::extract::convert {

struct Sniffed {
  std::string mime;  // e.g. "text/rtf"
  std::string ext;   // the usual extension with its dot, e.g. ".docx"; empty when none is known
};

// Detects the type of the file from its content. Fails when the file cannot be examined.
Expected<Sniffed> SniffFile(const std::string& path);

// The usual extension of a MIME type, empty when the type is not in the table.
std::string_view ExtensionOfMime(std::string_view mime);

}  // namespace quorvel::extract::convert
