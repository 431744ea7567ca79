#pragma once
// Writes every byte to a descriptor, going on after interrupted and partial writes.
#include <string_view>

namespace quorvel::fs {

// 0 when every byte was written, else the errno of the failed write (EIO when the descriptor
// took nothing).
int WriteAll(int fd, std::string_view bytes);

}  // namespace quorvel::fs
