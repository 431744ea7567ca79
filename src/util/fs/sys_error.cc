/*
 * Builds failure texts in one place, so system errors and our own texts share the same form.
 */
#include "util/fs/sys_error.h"

#include <cstring>

namespace quorvel::fs {

tl::unexpected<Error> SysFail(const char* op, const std::string& path, int err) {
  return PathFail(op, path, std::strerror(err));
}

tl::unexpected<Error> PathFail(const char* op, const std::string& path, const char* text) {
  return Fail(std::string(op) + " " + path + ": " + text);
}

}  // namespace quorvel::fs
