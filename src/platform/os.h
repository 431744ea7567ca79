#pragma once
#include <string>

namespace quorvel::platform {

// The operating system's name as the rest of the code tests for it: "linux".
std::string OsName();

// The kernel's machine architecture (uname), for example "x86_64" or "aarch64".
std::string Arch();

}  // namespace quorvel::platform
