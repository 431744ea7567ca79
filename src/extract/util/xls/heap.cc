/*
 * Adds glibc's count of mmapped bytes to its in-use arena bytes.
 */
#include "extract/util/xls/heap.h"

#include <malloc.h>

namespace quorvel::extract::xls {

std::size_t HeapInUse() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

}  // namespace quorvel::extract::xls
