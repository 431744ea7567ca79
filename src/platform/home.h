#pragma once
#include <string>

namespace quorvel::platform {

// The user's home folder: $HOME when set and not empty, else the password database's entry for
// the user. Empty when neither gives one; callers then use their bare file name, which is
// relative to the working folder.
std::string HomeFolder();

}  // namespace quorvel::platform
