#pragma once
// Text of one document through the extraction services: PDF files go to vellumd, every other
// file to gleand.
#include <string>
#include <string_view>

#include "extract/remote/client/extract_result.h"
#include "extract/remote/otherdoc/otherdoc.h"
#include "extract/remote/pdf/pdf.h"

namespace quorvel::extract::remote {

using client::ExtractOk;
using client::ExtractResult;
using client::ExtractServiceError;
using client::ExtractTransportError;

// True when the path's extension (lower-cased, after the last "." unless a "/" or "\" follows
// it) is longer than two characters and ends in "pdf".
bool IsPdfPath(std::string_view path);

// Through the given clients.
ExtractResult ExtractWith(otherdoc::Client& documents, pdf::Client& pdfs, const std::string& path);

// Through the process-wide clients.
ExtractResult Extract(const std::string& path);

}  // namespace quorvel::extract::remote
