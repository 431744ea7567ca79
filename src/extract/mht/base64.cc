/*
 * Decodes base64 text through OpenSSL's streaming decoder and returns the bytes or an error. One
 * context lives through all the chunks, so a group of four characters split between two chunks is
 * still joined.
 */
#include "extract/mht/base64.h"

#include <openssl/evp.h>

#include <memory>

namespace quorvel::extract::mht {
namespace {

struct CtxFree {
  void operator()(EVP_ENCODE_CTX* c) const { EVP_ENCODE_CTX_free(c); }
};

constexpr std::size_t kChunk = 1 << 24;  // OpenSSL takes int lengths

}  // namespace

Expected<std::string> DecodeBase64(std::string_view encoded) {
  std::unique_ptr<EVP_ENCODE_CTX, CtxFree> ctx(EVP_ENCODE_CTX_new());
  if (!ctx) return Fail("base64: out of memory");
  EVP_DecodeInit(ctx.get());
  // Four characters give at most three bytes: 8 characters reserve 8 / 4 * 3 + 3 = 9 bytes, enough
  // for the 6 decoded.
  std::string out(encoded.size() / 4 * 3 + 3, '\0');
  std::size_t used = 0;
  for (std::size_t at = 0; at < encoded.size(); at += kChunk) {
    std::string_view chunk = encoded.substr(at, kChunk);
    int n = 0;
    if (EVP_DecodeUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data() + used), &n,
                         reinterpret_cast<const unsigned char*>(chunk.data()),
                         static_cast<int>(chunk.size())) < 0) {
      return Fail("illegal base64 data");
    }
    used += static_cast<std::size_t>(n);
  }
  // Only the final call can tell that the input stopped inside a group of four.
  int n = 0;
  if (EVP_DecodeFinal(ctx.get(), reinterpret_cast<unsigned char*>(out.data() + used), &n) < 0) {
    return Fail("illegal base64 data: incomplete final block");
  }
  out.resize(used + static_cast<std::size_t>(n));
  return out;
}

}  // namespace quorvel::extract::mht
