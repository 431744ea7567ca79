/*
 * Packs replies into RtcMessages and hands them encoded to the session's writer. WriteResult and
 * WriteMeta both go through WriteResponse.
 */
#include "server/p2p/handler/writers.h"

#include <algorithm>

#include "bean/rtc_message.h"
#include "server/p2p/rtc/rtc_codec.h"
#include "util/fields/json.h"
#include "util/log/log.h"

namespace quorvel::p2p::handler {

void WriteResponse(std::uint64_t call_id, int type, abstract::RtcResponseWriter& writer, std::string bytes) {
  // The token and command stay blank in a reply: the asking side finds its call by the id alone.
  bean::RtcMessage m{"", call_id, 0, std::move(bytes), 0, 0, type};
  (void)writer.WriteResponse(rtc::EncodeRtcMessage(m));
}

void WriteResult(std::uint64_t call_id, abstract::RtcResponseWriter& writer, const bean::Result& result) {
  std::string encoded = rtc::EncodeResult(result);
  LOGD("result:", result.Meta.Status, result.Meta.Name);
  std::size_t offset = 0;
  // An encoding of 150000 bytes goes as two result parts of 64512 bytes and an end message of
  // 20976. Exactly 64512 bytes make one end message, with no empty one after it.
  do {
    const std::size_t n = std::min(bean::kRtcMaxContent, encoded.size() - offset);
    const bool last = offset + n == encoded.size();
    WriteResponse(call_id, last ? bean::kRtcTypeEnd : bean::kRtcTypeResultPart, writer, encoded.substr(offset, n));
    offset += n;
  } while (offset < encoded.size());
}

void WriteMeta(std::uint64_t call_id, int type, abstract::RtcResponseWriter& writer, const bean::Meta& meta) {
  bean::Result result;
  result.Meta = meta;
  WriteResponse(call_id, type, writer, rtc::EncodeResult(result));
}

}  // namespace quorvel::p2p::handler
