#pragma once
// Failures in the system's own words: "<operation> <path>: <error text>".
#include <string>

#include "util/base/error.h"

namespace quorvel::fs {

// The failure of an operation on a path, with the text of an errno value.
tl::unexpected<Error> SysFail(const char* op, const std::string& path, int err);

// The failure of an operation on a path, with a text of our own.
tl::unexpected<Error> PathFail(const char* op, const std::string& path, const char* text);

}  // namespace quorvel::fs
