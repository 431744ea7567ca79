#include "extract/encode/convert_to_utf8.h"

#include <unicode/ucsdet.h>

#include <climits>
#include <memory>

#include "extract/util/codepage/iconv_decoder.h"

namespace quorvel::extract::encode {
namespace {

struct DetectorCloser {
  void operator()(UCharsetDetector* d) const { ucsdet_close(d); }
};

bool IsGb18030(const std::string& name) { return name == "GB18030" || name == "GB-18030"; }

}  // namespace

std::vector<CharsetCandidate> DetectCharsets(std::string_view bytes) {
  std::vector<CharsetCandidate> found;
  UErrorCode status = U_ZERO_ERROR;
  // Opening a detector builds all its recognisers, which costs more than detecting a small
  // page; each thread keeps one.
  thread_local std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
  if (U_FAILURE(status) || !detector) return found;
  // ICU takes a 32-bit length; a larger input is judged by its first 2 GiB.
  auto length = static_cast<int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX));
  ucsdet_setText(detector.get(), bytes.data(), length, &status);
  int32_t count = 0;
  const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
  if (U_FAILURE(status) || matches == nullptr) return found;
  for (int32_t i = 0; i < count; ++i) {
    UErrorCode s = U_ZERO_ERROR;
    const char* name = ucsdet_getName(matches[i], &s);
    int32_t confidence = ucsdet_getConfidence(matches[i], &s);
    if (U_FAILURE(s) || name == nullptr) continue;
    found.push_back({name, confidence});
  }
  return found;
}

std::string ChooseCharset(const std::vector<CharsetCandidate>& candidates) {
  std::string chosen;
  int best = 0;
  for (const auto& c : candidates) {
    if (c.confidence > best || (c.confidence == best && best > 0 && IsGb18030(c.name))) {
      chosen = c.name;
      best = c.confidence;
    }
  }
  return chosen;
}

std::string IconvCharsetName(const std::string& detected) {
  if (IsGb18030(detected)) return "GB18030";
  if (detected == "windows-1252") return "CP1252";
  return detected;
}

TextResult ConvertToUtf8(std::string_view bytes) {
  std::string from = IconvCharsetName(ChooseCharset(DetectCharsets(bytes)));
  auto converted = codepage::IconvToUtf8(bytes, from, codepage::OnInvalid::kStop);
  if (!converted) return {std::string(bytes), converted.error().text};
  if (!converted->complete || converted->text.empty()) return {std::string(bytes), ""};
  return {std::move(converted->text), ""};
}

}  // namespace quorvel::extract::encode
