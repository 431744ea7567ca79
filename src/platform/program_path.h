#pragma once
// Where the running program lives, as the kernel knows it (/proc/self/exe), so it does not
// depend on how the program was started.
#include <string>

namespace quorvel::platform {

// The absolute path of the running program; empty when it cannot be read.
std::string ProgramPath();

// The folder holding the running program, without a trailing "/" (except "/" itself); "." when
// the program path cannot be read.
std::string ProgramFolder();

}  // namespace quorvel::platform
