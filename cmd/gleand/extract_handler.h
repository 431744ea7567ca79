#pragma once
// POST "/extract": the text of the document whose path the request names.
#include <string>

#include "extract/remote/bean/extract_bean.h"
#include "extract/convert/convert.h"
#include "http_reply.h"

namespace quorvel::gleand {

// Always status 200 with an ExtractRes. A body that is not a valid request gives an empty path,
// which fails in the extraction; a body over the cap fails without extracting anything.
// The extraction runs in a worker process under extraction's budget; one that overruns is killed
// and answered as a failed extraction whose error names the limit.
HttpReply Extract(const RequestBody& body, extract::convert::BoundedText& extraction);

// The reply's JSON text: the same bytes as extract::remote::bean::EncodeExtractRes, written faster.
std::string EncodeExtractReply(const extract::remote::bean::ExtractRes& res);

}  // namespace quorvel::gleand
