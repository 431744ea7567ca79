/*
 * Builds the cleaned path in one pass from left to right, cutting the output back when a ".."
 * undoes its last element.
 */
#include "util/fs/clean_path.h"

namespace quorvel::fs {

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  const size_t n = path.size();
  std::string out;
  out.reserve(n);
  size_t r = 0;
  size_t dotdot = 0;  // out[:dotdot] is the part that ".." can not take away
  if (rooted) {
    out += '/';
    r = dotdot = 1;
  }
  while (r < n) {
    if (path[r] == '/') {
      ++r;
    } else if (path[r] == '.' && (r + 1 == n || path[r + 1] == '/')) {
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || path[r + 2] == '/')) {
      r += 2;
      if (out.size() > dotdot) {
        // For "a/b/.." out is "a/b"; w stops at the slash, index 1, and out becomes "a".
        size_t w = out.size() - 1;  // back to the slash before the last element
        while (w > dotdot && out[w] != '/') --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out += '/';
        out += "..";
        // A leading ".." has nothing to cancel, so it joins the protected part: "../.." keeps
        // both.
        dotdot = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out += '/';
      for (; r < n && path[r] != '/'; ++r) out += path[r];
    }
  }
  if (out.empty()) out = ".";
  return out;
}

}  // namespace quorvel::fs
