#include "extract/util/rtf/code_pages.h"

#include <iconv.h>

#include <cerrno>
#include <map>

namespace quorvel::extract::rtf {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

class Converter {
 public:
  explicit Converter(const char* from) : cd_(iconv_open("UTF-8", from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

CodePage BuildCodePage(const char* iconv_name) {
  CodePage page;
  Converter conv(iconv_name);
  for (int b = 0; b < 256; ++b) {
    page[b] = kReplacement;
    if (!conv.ok()) continue;
    iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);
    char in = static_cast<char>(b);
    char out[16];
    char* inp = &in;
    char* outp = out;
    std::size_t inleft = 1, outleft = sizeof out;
    if (iconv(conv.get(), &inp, &inleft, &outp, &outleft) == static_cast<std::size_t>(-1)) continue;
    // Some pages (1255, 1258) hold a base letter back for a combining mark: flush it.
    if (iconv(conv.get(), nullptr, nullptr, &outp, &outleft) == static_cast<std::size_t>(-1)) continue;
    if (outp != out) page[b].assign(out, outp);
  }
  return page;
}

const std::map<std::string_view, CodePage>& CodePages() {
  static const std::map<std::string_view, CodePage> pages = [] {
    std::map<std::string_view, CodePage> m;
    for (const char* number : {"437", "850", "852", "860", "862", "863", "865", "866", "1250", "1251", "1252",
                               "1253", "1254", "1255", "1256", "1257", "1258"}) {
      m.emplace(number, BuildCodePage((std::string("CP") + number).c_str()));
    }
    return m;
  }();
  return pages;
}

}  // namespace

const CodePage* FindCodePage(std::string_view argument) {
  const auto& pages = CodePages();
  auto it = pages.find(argument);
  return it == pages.end() ? nullptr : &it->second;
}

Gb18030Decoder::Gb18030Decoder() : cd_(iconv_open("UTF-8", "GB18030")) {}

Gb18030Decoder::~Gb18030Decoder() {
  if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(static_cast<iconv_t>(cd_));
}

void Gb18030Decoder::Decode(std::string_view bytes, std::string& out) {
  auto cd = static_cast<iconv_t>(cd_);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (std::size_t i = 0; i < bytes.size(); ++i) out += kReplacement;
    return;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* inp = const_cast<char*>(bytes.data());
  std::size_t inleft = bytes.size();
  char buf[4096];
  while (inleft > 0) {
    char* outp = buf;
    std::size_t outleft = sizeof buf;
    std::size_t r = iconv(cd, &inp, &inleft, &outp, &outleft);
    out.append(buf, outp);
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // An invalid or incomplete sequence: replace its first byte and go on after it.
    out += kReplacement;
    ++inp;
    --inleft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace quorvel::extract::rtf
