#pragma once
#include <string>
#include <string_view>

namespace quorvel::fs {

// The shortest path naming the same file by purely lexical rules: repeated slashes become one,
// "." elements go, a ".." goes with the element before it (and at the root), and no trailing
// slash stays except on "/". An empty path gives ".". Nothing on disk is looked at.
std::string CleanPath(std::string_view path);

}  // namespace quorvel::fs
