#include "extract/remote/ocr/ocr_token.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

#include "extract/remote/ocr/ocr_bean.h"

namespace quorvel::extract::remote::ocr {

std::string NewOcrToken() {
  std::string token;
  while (token.size() < 6) {
    unsigned char bytes[16];
    const ssize_t n = ::getrandom(bytes, sizeof bytes, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    for (ssize_t i = 0; i < n && token.size() < 6; ++i) {
      if (bytes[i] >= 252) continue;  // 252 = 28 * 9: keeps every digit equally likely
      token.push_back(static_cast<char>('1' + bytes[i] % 9));
    }
  }
  return token;
}

std::int64_t KeyValidate(const std::string& token) {
  std::int64_t value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value + OcrTokenOffset;
}

}  // namespace quorvel::extract::remote::ocr
