#pragma once
// The replies of the LAN handlers: the envelope with the full meta, or a refusal of one text.
#include <string>

#include "bean/result.h"
#include "server/lan/controller/lan_request.h"

namespace quorvel::server::lan::controller {

// Sends the envelope as JSON with this status; gives the status.
int SendResult(LanRequest& r, int status, const bean::Result& result);

// The same for an envelope already written (bean::EncodeResultOf) with this meta.
int SendEncodedResult(LanRequest& r, int status, const bean::Meta& meta, const std::string& envelope);

// data {}, meta "fail" with name and message ("code" and "total" empty).
int SendFail(LanRequest& r, int status, const std::string& name, const std::string& message);

// The meta "success" in status and name, the other texts empty.
bean::Meta BareSuccessMeta();

// Request bodies are JSON records; a longer one is read as empty.
inline constexpr std::size_t kMaxJsonBody = 4 << 20;

// The JSON body, or "" when it is longer than kMaxJsonBody or breaks off (the connection is then
// closed after the reply). Decoding is lenient anyway.
std::string ReadJsonBody(LanRequest& r);

}  // namespace quorvel::server::lan::controller
