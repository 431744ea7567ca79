#pragma once
// Comparing a presented secret (password, code) with the stored one without letting the time
// taken tell how much of it matched, or how long the stored one is.
#include <string_view>

namespace quorvel::common {

bool SecretEquals(std::string_view given, std::string_view stored);

}  // namespace quorvel::common
