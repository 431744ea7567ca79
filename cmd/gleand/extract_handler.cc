#include "extract_handler.h"

#include <cstdint>
#include <cstring>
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

// Whether an eight-byte word holds a byte that a JSON string cannot carry as it is: a control
// character, a quote or a backslash. Exact (no false alarms), also beside bytes of 0x80 or more.
bool NeedsEscape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  const auto has_zero = [](std::uint64_t x) { return ((x - kOnes) & ~x & kHigh) != 0; };
  const bool control = ((word - 0x20 * kOnes) & ~word & kHigh) != 0;
  return control || has_zero(word ^ ('"' * kOnes)) || has_zero(word ^ ('\\' * kOnes));
}

// Appends s as a JSON string, as the field table's encoder writes well-formed UTF-8: quote and
// backslash escaped, the short escapes for \b \f \n \r \t, other controls as \u00xx, every other
// byte as it is. False when s is not well-formed UTF-8. The UTF-8 check reads the text many bytes
// at a time, and so does the copy: both are as fast for East Asian text as for ASCII.
bool AppendJsonString(std::string& out, std::string_view s) {
  if (!extract::utf8::IsWellFormed(s)) return false;
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  out.push_back('"');
  std::size_t run = 0;  // start of the bytes not yet copied
  std::size_t i = 0;
  while (i < n) {
    // Eight bytes at a time past those that need no escape, UTF-8 sequences included.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (NeedsEscape(word)) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char c = p[i];
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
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
    ++i;
  }
  out.append(s.data() + run, n - run);
  out.push_back('"');
  return true;
}

// The reply as bean::EncodeExtractRes writes it, in one pass over the text instead of a copy into
// a JSON value and a character-by-character dump. Text that is not well-formed UTF-8 (the field
// table's encoder replaces its bad bytes) goes through that encoder.
std::string EncodeReply(const bean::ExtractRes& res) {
  std::string out;
  out.reserve(res.Str.size() + res.ErrorInfo.size() + 64);
  out.append("{\"str\":");
  if (!AppendJsonString(out, res.Str)) return bean::EncodeExtractRes(res);
  out.append(",\"status\":");
  out.append(std::to_string(res.Status));
  out.append(",\"error_info\":");
  if (!AppendJsonString(out, res.ErrorInfo)) return bean::EncodeExtractRes(res);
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
