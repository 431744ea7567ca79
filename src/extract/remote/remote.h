#pragma once
// Which extraction service reads a document: PDF files go to vellumd, every other file to gleand.
// The clients' owner is Services (services.h).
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

// The text of one document through the given clients, by IsPdfPath.
ExtractResult ExtractWith(otherdoc::Client& documents, pdf::Client& pdfs, const std::string& path);

}  // namespace quorvel::extract::remote
