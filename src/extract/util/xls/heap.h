#pragma once
#include <cstddef>

namespace quorvel::extract::xls {

// Bytes of heap in use by the whole process (every arena and every mapped chunk).
std::size_t HeapInUse();

}  // namespace quorvel::extract::xls
