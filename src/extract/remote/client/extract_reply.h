#pragma once
// The reading of an extraction service's reply body ({"str", "status", "error_info"}).
#include <string>

#include "extract/remote/client/extract_result.h"

namespace quorvel::extract::remote::client {

// A reply body as a result: "status" 1 is a service failure ("has err:" + "error_info", with the
// text returned); any other status is success with the text. A body that is not a JSON object,
// or a failure handler's {"errors": ...} reply, is a service failure without text. The HTTP
// status is not looked at. Fields are read leniently, as the field table reads them: a missing
// key, or a value of the wrong kind, keeps the field's default, and the last of repeated keys
// counts.
ExtractResult DecodeExtractReply(const std::string& body);

}  // namespace quorvel::extract::remote::client
