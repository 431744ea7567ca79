#include "extract_handler.h"

#include "extract/convert/convert.h"
#include "extract/remote/bean/extract_bean.h"
#include "messages.h"
#include "util/log/log.h"

namespace quorvel::gleand {

namespace bean = extract::remote::bean;

HttpReply Extract(const RequestBody& body, const extract::isolate::Budget& budget) {
  bean::ExtractRes res;
  if (body.too_large) {
    LOGE("error:", kBodyTooLarge);
    res.Status = bean::kExtractFailed;
    res.ErrorInfo = kBodyTooLarge;
    return {200, kJsonContentType, bean::EncodeExtractRes(res)};
  }
  const bean::ExtractReq req = bean::DecodeExtractReq(body.text);
  LOGD("path:", req.Path);
  auto text = extract::convert::GetTextBounded(req.Path, budget);
  if (!text.error.empty()) {
    LOGD("error:", text.error);
    res.Status = bean::kExtractFailed;
    res.ErrorInfo = std::move(text.error);
  } else {
    LOGD("done");
    res.Status = bean::kExtractOk;
  }
  res.Str = std::move(text.text);
  return {200, kJsonContentType, bean::EncodeExtractRes(res)};
}

}  // namespace quorvel::gleand
