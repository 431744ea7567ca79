#include "extract_handler.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "extract/convert/convert.h"
#include "extract/remote/bean/extract_bean.h"
#include "messages.h"
#include "util/log/log.h"

namespace quorvel::gleand {

namespace bean = extract::remote::bean;

namespace {

// Whether s is well-formed UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool IsValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time: most text is mostly ASCII.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if ((word & 0x8080808080808080ULL) != 0) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (i + len > n) return false;
    if (p[i + 1] < lo || p[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k)
      if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
    i += len;
  }
  return true;
}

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
  if (!IsValidUtf8(res.Str) || !IsValidUtf8(res.ErrorInfo)) return bean::EncodeExtractRes(res);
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

HttpReply Extract(const RequestBody& body, const extract::isolate::Budget& budget) {
  bean::ExtractRes res;
  if (body.too_large) {
    LOGE("error:", kBodyTooLarge);
    res.Status = bean::kExtractFailed;
    res.ErrorInfo = kBodyTooLarge;
    return {200, kJsonContentType, EncodeReply(res)};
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
  return {200, kJsonContentType, EncodeReply(res)};
}

}  // namespace quorvel::gleand
