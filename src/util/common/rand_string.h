#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::common {

// The 62 characters codes are drawn from.
inline constexpr std::string_view kRandAlphabet =
    "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// count characters, each drawn uniformly and independently from kRandAlphabet with the kernel's
// cryptographic random source: these texts serve as verify codes. Throws std::system_error if
// the kernel gives no random bytes (never silently weaker).
std::string RandString(std::size_t count);

}  // namespace quorvel::common
