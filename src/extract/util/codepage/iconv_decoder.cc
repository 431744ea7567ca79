/*
 * Converts bytes to UTF-8 through an iconv descriptor that its IconvDecoder owns. Append resets
 * the descriptor, converts into a string that grows as iconv asks for room, and handles bad input
 * by the mode. IconvToUtf8 first offers a kStop conversion to AppendDirect, and opens a decoder
 * when that gives nothing or the mode is kReplace.
 */
#include "extract/util/codepage/iconv_decoder.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "extract/util/codepage/direct_decode.h"

namespace quorvel::extract::codepage {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
const auto kNoConversion = reinterpret_cast<iconv_t>(-1);

}  // namespace

Expected<IconvDecoder> IconvDecoder::Open(const std::string& from) {
  iconv_t cd = iconv_open("UTF-8", from.c_str());
  if (cd == kNoConversion) return Fail("iconv_open " + from + ": " + std::strerror(errno));
  return IconvDecoder(cd);
}

// The moved-from decoder is left with the sentinel, so its destructor skips iconv_close and the
// descriptor is closed once.
IconvDecoder::IconvDecoder(IconvDecoder&& other) noexcept : cd_(other.cd_) { other.cd_ = kNoConversion; }

IconvDecoder::~IconvDecoder() {
  if (static_cast<iconv_t>(cd_) != kNoConversion) iconv_close(static_cast<iconv_t>(cd_));
}

bool IconvDecoder::Append(std::string_view bytes, OnInvalid mode, std::string& out) {
  const auto cd = static_cast<iconv_t>(cd_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::size_t used = out.size();
  // Only a first guess: 10 bytes get 10 + 5 + 16 = 31 bytes of room, and step doubles the string
  // on E2BIG.
  out.resize(used + bytes.size() + bytes.size() / 2 + 16);
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();

  // Runs one iconv step into the free tail of out, growing it when full. False on an invalid or
  // incomplete sequence (errno tells which).
  auto step = [&](char** src, std::size_t* src_left) {
    for (;;) {
      // Taken afresh each round, since the resize below may move the buffer; used carries the
      // position across.
      char* dst = out.data() + used;
      std::size_t dst_left = out.size() - used;
      std::size_t rc = iconv(cd, src, src_left, &dst, &dst_left);
      used = out.size() - dst_left;
      if (rc != static_cast<std::size_t>(-1)) return true;
      if (errno != E2BIG) return false;
      out.resize(out.size() * 2);
    }
  };

  while (in_left > 0) {
    if (step(&in, &in_left)) break;
    if (mode == OnInvalid::kStop) {
      out.resize(used);
      return false;
    }
    // Read before the resize and the iconv reset below, which may change errno.
    const bool incomplete = errno == EINVAL;
    if (out.size() - used < kReplacement.size()) out.resize(out.size() * 2 + kReplacement.size());
    out.replace(used, kReplacement.size(), kReplacement);
    used += kReplacement.size();
    if (incomplete) {
      in_left = 0;
    } else {
      ++in;
      --in_left;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
  }
  // Flushes a stateful encoding's pending output (a base letter held back for a combining mark).
  step(nullptr, nullptr);
  out.resize(used);
  return true;
}

Expected<Converted> IconvToUtf8(std::string_view bytes, const std::string& from, OnInvalid mode) {
  if (mode == OnInvalid::kStop) {
    Converted direct;
    if (const auto complete = AppendDirect(from, bytes, direct.text)) {
      direct.complete = *complete;
      return direct;
    }
  }
  auto decoder = IconvDecoder::Open(from);
  if (!decoder) return tl::unexpected(decoder.error());
  Converted result;
  result.complete = decoder->Append(bytes, mode, result.text);
  return result;
}

}  // namespace quorvel::extract::codepage
