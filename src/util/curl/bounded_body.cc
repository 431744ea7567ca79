#include "util/curl/bounded_body.h"

namespace quorvel::curl {

std::size_t AppendBounded(char* data, std::size_t size, std::size_t count, void* out) {
  auto* body = static_cast<BoundedBody*>(out);
  const std::size_t n = size * count;
  if (body->text.size() + n > body->limit) {
    body->too_large = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  body->text.append(data, n);
  return n;
}

}  // namespace quorvel::curl
