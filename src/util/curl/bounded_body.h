#pragma once
// A reply body kept in memory up to a bound: past it the transfer ends with a write error, so a
// peer that sends more than a reply of its kind can hold costs nothing further.
#include <cstddef>
#include <string>

namespace quorvel::curl {

struct BoundedBody {
  std::size_t limit = 0;
  std::string text;
  bool too_large = false;  // the transfer was ended at the bound
};

// CURLOPT_WRITEFUNCTION over a BoundedBody given as CURLOPT_WRITEDATA.
std::size_t AppendBounded(char* data, std::size_t size, std::size_t count, void* body);

}  // namespace quorvel::curl
