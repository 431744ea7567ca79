#pragma once
// The document text extraction API as a client sees it: POST "/extract" with {"path"} to gleand
// or the PDF service (its reply is read by extract_reply.h).
#include <chrono>
#include <string>

#include "extract/remote/client/extract_reply.h"
#include "extract/remote/client/extract_result.h"
#include "extract/remote/client/supervisor.h"

namespace quorvel::extract::remote::client {

// The whole exchange may take this long.
inline constexpr std::chrono::milliseconds kExtractTimeout = std::chrono::seconds(600);

// The request body {"path": path}.
std::string EncodeExtractRequest(const std::string& path);

// Posts the request to the service's running instance (started first when needed). A transport
// failure is logged, restarts the service and gives ExtractTransportError with libcurl's text.
ExtractResult PostExtract(Supervisor& service, const std::string& request_body,
                          std::chrono::milliseconds timeout = kExtractTimeout);

}  // namespace quorvel::extract::remote::client
