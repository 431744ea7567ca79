/*
 * Converts each byte value alone through IconvDecoder to record its UTF-8 and code point, and
 * keeps the finished pages by name. Find builds and looks up under one lock; Named turns its null
 * into an exception. The map owns pages through pointers, so a returned page stays put while
 * others are added.
 */
#include "extract/util/codepage/single_byte.h"

#include <unicode/utf8.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "extract/util/codepage/iconv_decoder.h"

namespace quorvel::extract::codepage {

SingleByteCodePage::SingleByteCodePage(const std::string& iconv_name) {
  auto decoder = IconvDecoder::Open(iconv_name);
  if (!decoder) throw std::runtime_error(decoder.error().text);
  std::string out;
  for (int b = 0; b < 256; ++b) {
    const char in = static_cast<char>(b);
    out.clear();
    Entry& e = utf8_[static_cast<std::size_t>(b)];
    // Set before the conversion can fail, so a byte that the continue skips keeps U+FFFD and an
    // empty entry.
    code_points_[static_cast<std::size_t>(b)] = 0xFFFD;
    if (!decoder->Append(std::string_view(&in, 1), OnInvalid::kStop, out) || out.empty() ||
        out.size() > sizeof e.bytes)
      continue;
    out.copy(e.bytes, out.size());
    e.len = static_cast<std::uint8_t>(out.size());
    std::int32_t at = 0;
    UChar32 c = 0;
    // Decodes the bytes back to one character: E2 82 AC, from 0x80 in CP1252, gives 0x20AC.
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(out.data()), at, static_cast<std::int32_t>(out.size()), c);
    if (c >= 0) code_points_[static_cast<std::size_t>(b)] = static_cast<char32_t>(c);
  }
}

const SingleByteCodePage* SingleByteCodePage::Find(const std::string& iconv_name) {
  // Guards pages: each is built once under the lock and never changes afterwards.
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<SingleByteCodePage>> pages;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = pages.find(iconv_name);
  if (it == pages.end()) {
    std::unique_ptr<SingleByteCodePage> page;
    try {
      page = std::make_unique<SingleByteCodePage>(iconv_name);
    } catch (const std::runtime_error&) {
    }
    // A failed build is stored as null too, so iconv is asked for that name only once.
    it = pages.emplace(iconv_name, std::move(page)).first;
  }
  return it->second.get();
}

const SingleByteCodePage& SingleByteCodePage::Named(const std::string& iconv_name) {
  const SingleByteCodePage* page = Find(iconv_name);
  if (page == nullptr) throw std::runtime_error("iconv cannot convert from " + iconv_name);
  return *page;
}

}  // namespace quorvel::extract::codepage
