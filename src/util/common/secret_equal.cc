#include "util/common/secret_equal.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>

namespace quorvel::common {
namespace {

using Digest = std::array<unsigned char, EVP_MAX_MD_SIZE>;

// Both sides are hashed first, so the comparison runs over equal lengths whatever was given.
Digest Sha256(std::string_view text) {
  Digest out{};
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), out.data(), &size, EVP_sha256(), nullptr);
  return out;
}

}  // namespace

bool SecretEquals(std::string_view given, std::string_view stored) {
  const Digest a = Sha256(given);
  const Digest b = Sha256(stored);
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace quorvel::common
