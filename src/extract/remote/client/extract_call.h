#pragma once
// The document text extraction API as a client sees it: POST "/extract" with {"path"} to gleand
// or the PDF service, and the reading of its reply.
#include <chrono>
#include <string>

#include "extract/remote/client/extract_result.h"
#include "extract/remote/client/supervisor.h"

namespace quorvel::extract::remote::client {

// The whole exchange may take this long.
inline constexpr std::chrono::milliseconds kExtractTimeout = std::chrono::seconds(600);

// A reply body as a result: "status" 1 is a service failure ("has err:" + "error_info", with the
// text returned); any other status is success with the text. A body that is not a JSON object,
// or a failure handler's {"errors": ...} reply, is a service failure without text. The HTTP
// status is not looked at.
ExtractResult DecodeExtractReply(const std::string& body);

// The request body {"path": path}.
std::string EncodeExtractRequest(const std::string& path);

// Posts the request to the service's running instance (started first when needed). A transport
// failure is logged, restarts the service and gives ExtractTransportError with libcurl's text.
ExtractResult PostExtract(Supervisor& service, const std::string& request_body,
                          std::chrono::milliseconds timeout = kExtractTimeout);

}  // namespace quorvel::extract::remote::client
