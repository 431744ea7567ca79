/*
 * Builds random codes from kernel bytes, drawn 64 at a time until enough characters are kept.
 */
#include "util/common/rand_string.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace quorvel::common {
namespace {

void FillRandom(unsigned char* buf, std::size_t size) {
  while (size > 0) {
    // The kernel may deliver fewer bytes than asked, so the loop goes on with the rest.
    ssize_t n = ::getrandom(buf, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), "getrandom");
    buf += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

std::string RandString(std::size_t count) {
  // A byte below 248 (4 * 62) maps onto the alphabet evenly; larger bytes are drawn again.
  constexpr unsigned kLimit = 256 - 256 % kRandAlphabet.size();
  std::string out;
  out.reserve(count);
  unsigned char buf[64];
  while (out.size() < count) {
    FillRandom(buf, sizeof buf);
    for (unsigned char b : buf) {
      // Keeping 248 to 255 would give the first eight characters five byte values each, the others
      // four.
      if (b >= kLimit) continue;
      out += kRandAlphabet[b % kRandAlphabet.size()];
      if (out.size() == count) break;
    }
  }
  return out;
}

}  // namespace quorvel::common
