#include "server/local/controller/exchange.h"

namespace quorvel::server::local::controller {

Reply FullReply(const Result& result) { return Reply{200, kJsonContentType, EncodeFull(result), {}}; }

Reply ShortReply(const Result& result) { return Reply{200, kJsonContentType, EncodeShort(result), {}}; }

}  // namespace quorvel::server::local::controller
