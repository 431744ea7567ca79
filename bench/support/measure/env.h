#pragma once
// Sizes of a benchmark run taken from the environment.
#include <cstdint>

namespace quorvel::bench {

// The decimal value of the variable name, fallback when it is unset or empty.
std::int64_t FromEnv(const char* name, std::int64_t fallback);

}  // namespace quorvel::bench
