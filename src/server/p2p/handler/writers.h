#pragma once
// The replies of the answering side: one message, a result cut into parts that fit the data
// channel, or a meta-only result.
#include <cstdint>
#include <string>

#include "bean/result.h"
#include "server/p2p/abstract/abstract.h"

namespace quorvel::p2p::handler {

void WriteResponse(std::uint64_t call_id, int type, abstract::RtcResponseWriter& writer, std::string bytes);
// The encoded result in parts of at most 64512 bytes: type 20 for all but the last, 30 for it.
void WriteResult(std::uint64_t call_id, abstract::RtcResponseWriter& writer, const bean::Result& result);
// A result with an empty data map and this meta, as one message of the given type.
void WriteMeta(std::uint64_t call_id, int type, abstract::RtcResponseWriter& writer, const bean::Meta& meta);

}  // namespace quorvel::p2p::handler
