#include "extract_handler.h"

#include <string>
#include <string_view>

#include "extract/convert/convert.h"
#include "extract/remote/bean/extract_bean.h"
#include "extract/util/utf8/well_formed.h"
#include "messages.h"
#include "util/log/log.h"

namespace quorvel::gleand {

namespace bean = extract::remote::bean;

namespace {

// s as a JSON string, as the field table's encoder writes it for well-formed UTF-8: quote and
// backslash escaped, the short escapes for \b \f \n \r \t, other controls as \u00xx, every other
// byte as it is.
void AppendJsonString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(s.data() + run, s.size() - run);
  out.push_back('"');
}

// The reply as bean::EncodeExtractRes writes it, in one pass over the text instead of a copy into
// a JSON value and a character-by-character dump. Text that is not well-formed UTF-8 (the field
// table's encoder replaces its bad bytes) goes through that encoder.
std::string EncodeReply(const bean::ExtractRes& res) {
  if (!extract::utf8::IsWellFormed(res.Str) || !extract::utf8::IsWellFormed(res.ErrorInfo)) return bean::EncodeExtractRes(res);
  std::string out;
  out.reserve(res.Str.size() + res.ErrorInfo.size() + 64);
  out.append("{\"str\":");
  AppendJsonString(out, res.Str);
  out.append(",\"status\":");
  out.append(std::to_string(res.Status));
  out.append(",\"error_info\":");
  AppendJsonString(out, res.ErrorInfo);
  out.push_back('}');
  return out;
}

}  // namespace

std::string EncodeExtractReply(const bean::ExtractRes& res) { return EncodeReply(res); }

HttpReply Extract(const RequestBody& body, extract::convert::BoundedText& extraction) {
  bean::ExtractRes res;
  if (body.too_large) {
    LOGE("error:", kBodyTooLarge);
    res.Status = bean::kExtractFailed;
    res.ErrorInfo = kBodyTooLarge;
    return {200, kJsonContentType, EncodeReply(res)};
  }
  const bean::ExtractReq req = bean::DecodeExtractReq(body.text);
  LOGD("path:", req.Path);
  auto text = extraction.Get(req.Path);
  if (!text.error.empty()) {
    LOGD("error:", text.error);
    res.Status = bean::kExtractFailed;
    res.ErrorInfo = std::move(text.error);
  } else {
    LOGD("done");
    res.Status = bean::kExtractOk;
  }
  res.Str = std::move(text.text);
  return {200, kJsonContentType, EncodeReply(res)};
}

}  // namespace quorvel::gleand
