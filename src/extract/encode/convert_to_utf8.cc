#include "extract/encode/convert_to_utf8.h"

#include <uchardet/uchardet.h>
#include <unicode/ucsdet.h>

#include <climits>
#include <memory>
#include <optional>
#include <unordered_map>

#include "extract/util/codepage/iconv_decoder.h"
#include "extract/util/utf8/well_formed.h"

namespace quorvel::extract::encode {
namespace {

struct DetectorCloser {
  void operator()(UCharsetDetector* d) const { ucsdet_close(d); }
};

struct UchardetCloser {
  void operator()(uchardet_t d) const { uchardet_delete(d); }
};

bool IsGb18030(const std::string& name) { return name == "GB18030" || name == "GB-18030"; }

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Sets whose characters take more than one byte, by the names ICU and uchardet give.
bool IsMultiByteSet(std::string_view name) {
  for (std::string_view p : {"UTF", "GB", "BIG5", "Big5", "SHIFT_JIS", "Shift_JIS", "EUC", "UHC", "CP9", "ISO-2022", "HZ"})
    if (StartsWith(name, p)) return true;
  return false;
}

// Two thirds of the double-byte pairs or more are GB2312 punctuation or level-1 characters (lead
// 0xA1..0xD7, trail 0xA1..0xFE), as in Chinese text; Cyrillic, Greek and accented letters of the
// single-byte pages mostly lie at 0xE0 and above.
bool MostlyCommonGbPairs(std::string_view s) {
  int pairs = 0;
  int common = 0;
  for (std::size_t i = 0; i + 1 < s.size();) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x81) {
      ++i;
      continue;
    }
    const auto trail = static_cast<unsigned char>(s[i + 1]);
    ++pairs;
    common += (lead >= 0xA1 && lead <= 0xD7 && trail >= 0xA1 && trail <= 0xFE) ? 1 : 0;
    i += 2;
  }
  return pairs > 0 && 3 * common >= 2 * pairs;
}

// Valid UTF-8 with at least one multi-byte character: legacy East Asian and single-byte text
// almost never is, while both detectors misread short UTF-8 as a single-byte page. A sequence cut
// by the end of the bytes counts as valid.
bool IsMultiByteUtf8(std::string_view s) {
  bool multi = false;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = 0;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) n = 3;
    else if (c >= 0xF0 && c <= 0xF4) n = 4;
    else return false;
    for (std::size_t k = 1; k < n; ++k) {
      if (i + k >= s.size()) return multi;
      const auto t = static_cast<unsigned char>(s[i + k]);
      if (t < 0x80 || t > 0xBF) return false;
      // Overlong three- and four-byte forms and surrogates.
      if (k == 1 && ((c == 0xE0 && t < 0xA0) || (c == 0xED && t > 0x9F) || (c == 0xF0 && t < 0x90) ||
                     (c == 0xF4 && t > 0x8F)))
        return false;
    }
    multi = true;
    i += n;
  }
  return multi;
}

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

std::string ChooseCharset(const std::vector<CharsetCandidate>& candidates,
                          const std::function<bool(const std::string&)>& usable) {
  std::string chosen;
  int best = 0;
  for (const auto& c : candidates) {
    if (c.confidence > best || (c.confidence == best && best > 0 && IsGb18030(c.name))) {
      if (usable && !usable(c.name)) continue;
      chosen = c.name;
      best = c.confidence;
    }
  }
  return chosen;
}

bool IconvCanOpen(const std::string& iconv_name) {
  // A handful of names per process; opening one loads a gconv module, so the answer is kept.
  thread_local std::unordered_map<std::string, bool> known;
  auto it = known.find(iconv_name);
  if (it != known.end()) return it->second;
  const bool ok = codepage::IconvDecoder::Open(iconv_name).has_value();
  known.emplace(iconv_name, ok);
  return ok;
}

std::string DetectWithUchardet(std::string_view bytes) {
  thread_local std::unique_ptr<uchardet, UchardetCloser> detector(uchardet_new());
  if (!detector) return "";
  uchardet_reset(detector.get());
  if (uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0) return "";
  uchardet_data_end(detector.get());
  const char* name = uchardet_get_charset(detector.get());
  std::string found = name == nullptr ? "" : name;
  return !found.empty() && IconvCanOpen(found) ? found : "";
}

std::string DetectCharset(std::string_view bytes, int weak_below) {
  // A byte-order mark decides; it converts to U+FEFF, as ICU's answer for it always did.
  if (StartsWith(bytes, "\xFF\xFE")) return "UTF-16LE";
  if (StartsWith(bytes, "\xFE\xFF")) return "UTF-16BE";
  if (IsMultiByteUtf8(bytes)) return "UTF-8";
  const auto candidates = DetectCharsets(bytes);
  const auto usable = [](const std::string& name) { return IconvCanOpen(IconvCharsetName(name)); };
  std::string chosen = ChooseCharset(candidates, usable);
  int confidence = 0;
  for (const auto& c : candidates) {
    if (c.name == chosen) {
      confidence = c.confidence;
      break;
    }
  }
  const std::string icu = IconvCharsetName(chosen);
  // uchardet does not know UTF-16 without a byte-order mark, so it never overrules ICU there.
  if (confidence >= weak_below || StartsWith(icu, "UTF-16")) return icu;
  std::string second = DetectWithUchardet(bytes);
  if (second.empty()) return icu;
  // On a few bytes uchardet names some single-byte page for Chinese text that ICU could only call
  // GB18030 by its floor confidence; when the pairs are common characters, GB18030 is the better bet.
  if (!IsMultiByteSet(second) && icu == "GB18030" && MostlyCommonGbPairs(bytes)) return icu;
  return second;
}

std::string IconvCharsetName(const std::string& detected) {
  if (IsGb18030(detected)) return "GB18030";
  if (detected == "windows-1252") return "CP1252";
  return detected;
}

std::string_view LeadingSample(std::string_view bytes, std::size_t limit) {
  if (bytes.size() <= limit) return bytes;
  // A byte below 0x30 is never inside a character of UTF-8, GBK/GB18030, Big5, Shift_JIS or
  // EUC-KR, so the cuts before and after it are both boundaries; one of them is even, which is a
  // code-unit boundary of UTF-16.
  constexpr std::size_t kLookBack = 256;
  for (std::size_t p = limit; p-- > limit - std::min(limit, kLookBack);) {
    if (static_cast<unsigned char>(bytes[p]) < 0x30) return bytes.substr(0, (p + 1) % 2 == 0 ? p + 1 : p);
  }
  return bytes.substr(0, limit - limit % 2);
}

namespace {

// ConvertToUtf8's answer, with nothing for the text when it is the bytes unchanged.
struct Converted {
  std::optional<std::string> text;
  std::string error;
};

Converted Convert(std::string_view bytes) {
  const std::string_view sample = LeadingSample(bytes);
  std::string from = DetectCharset(sample);
  // Converting well-formed UTF-8 to UTF-8 gives the same bytes: no conversion needed.
  if (from == "UTF-8" && utf8::IsWellFormed(bytes)) return {};
  if (sample.size() < bytes.size()) {
    // The whole text converting confirms the choice made on the sample.
    auto converted = codepage::IconvToUtf8(bytes, from, codepage::OnInvalid::kStop);
    if (converted && converted->complete && !converted->text.empty()) return {std::move(converted->text), ""};
    std::string whole = DetectCharset(bytes);
    if (whole == from && converted) return {};
    from = std::move(whole);
  }
  auto converted = codepage::IconvToUtf8(bytes, from, codepage::OnInvalid::kStop);
  if (!converted) return {std::nullopt, converted.error().text};
  if (!converted->complete || converted->text.empty()) return {};
  return {std::move(converted->text), ""};
}

}  // namespace

TextResult ConvertToUtf8(std::string_view bytes) {
  Converted c = Convert(bytes);
  return {c.text ? std::move(*c.text) : std::string(bytes), std::move(c.error)};
}

TextResult ConvertToUtf8(std::string&& bytes) {
  Converted c = Convert(bytes);
  return {c.text ? std::move(*c.text) : std::move(bytes), std::move(c.error)};
}

}  // namespace quorvel::extract::encode
