#pragma once
// Writes a compound file in memory with libgsf, for workbooks built by the tests.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::test {

std::vector<std::uint8_t> WriteOle(
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& streams);

}  // namespace quorvel::test
