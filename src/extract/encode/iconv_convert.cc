#include "extract/encode/iconv_convert.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace quorvel::extract::encode {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

class IconvHandle {
 public:
  explicit IconvHandle(iconv_t cd) : cd_(cd) {}
  ~IconvHandle() { iconv_close(cd_); }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

}  // namespace

Expected<Converted> IconvToUtf8(std::string_view bytes, const std::string& from, OnInvalid mode) {
  iconv_t cd = iconv_open("UTF-8", from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    return Fail("iconv_open " + from + ": " + std::strerror(errno));
  }
  IconvHandle handle(cd);

  Converted result;
  std::string& out = result.text;
  out.resize(bytes.size() + bytes.size() / 2 + 16);
  std::size_t used = 0;
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();

  // Runs one iconv step into the free tail of `out`, growing it when full. Returns false on an
  // invalid or incomplete sequence (errno tells which).
  auto step = [&](char** src, std::size_t* src_left) {
    for (;;) {
      char* dst = out.data() + used;
      std::size_t dst_left = out.size() - used;
      std::size_t rc = iconv(handle.get(), src, src_left, &dst, &dst_left);
      used = out.size() - dst_left;
      if (rc != static_cast<std::size_t>(-1)) return true;
      if (errno != E2BIG) return false;
      out.resize(out.size() * 2);
    }
  };

  while (in_left > 0) {
    if (step(&in, &in_left)) break;
    if (mode == OnInvalid::kStop) {
      result.complete = false;
      out.resize(used);
      return result;
    }
    // Replace the offending byte (or the incomplete tail) and go on after it. The buffer keeps
    // its size; it only doubles when the replacement does not fit.
    bool incomplete = errno == EINVAL;
    if (out.size() - used < kReplacement.size()) out.resize(out.size() * 2 + kReplacement.size());
    out.replace(used, kReplacement.size(), kReplacement);
    used += kReplacement.size();
    if (incomplete) {
      in_left = 0;
    } else {
      ++in;
      --in_left;
    }
    iconv(handle.get(), nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
  }
  step(nullptr, nullptr);  // flush a stateful encoding's pending output
  out.resize(used);
  return result;
}

}  // namespace quorvel::extract::encode
