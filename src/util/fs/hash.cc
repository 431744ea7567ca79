/*
 * Feeds a regular file chunk by chunk into an OpenSSL digest and returns the result as hex text.
 * The file is checked through its open descriptor, so what was checked is what gets read.
 * Descriptor and digest context are released on every return.
 */
#include "util/fs/hash.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "util/fs/messages.h"
#include "util/fs/sys_error.h"
#include "util/fs/unique_fd.h"

namespace quorvel::fs {
namespace {

constexpr size_t kChunk = 1 << 16;

}  // namespace

Expected<std::string> HashFileMd5(const std::string& path, const std::function<bool()>& stop) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused just below.
  UniqueFd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!f.ok()) return SysFail("open", path, errno);
  struct stat st {};
  if (::fstat(f.get(), &st) != 0) return SysFail("stat", path, errno);
  if (!S_ISREG(st.st_mode)) return PathFail("read", path, msg::kNotRegular);

  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) {
    return PathFail("hash", path, "MD5 is not available");
  }
  std::vector<unsigned char> buf(kChunk);
  for (;;) {
    // Asked again after an interrupted read too, as the continue below comes back here.
    if (stop && stop()) return PathFail("hash", path, msg::kStopped);
    ssize_t n = ::read(f.get(), buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SysFail("read", path, errno);
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(n));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  // Set by the final call; the buffer has room for the largest digest, and only len bytes of it
  // are valid.
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &len);

  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    // High half first: 0x3f becomes "3", then "f".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xf];
  }
  return hex;
}

}  // namespace quorvel::fs
