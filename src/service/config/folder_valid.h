#pragma once
#include <string>

#include "service/config/setup_config.h"

namespace quorvel::config {

// Whether folder is to be indexed under setup: it lies in (or is) an included folder and not in
// (or is) an excluded one. Folders are compared byte for byte with "/" appended; an empty entry
// of either list matches nothing.
bool CheckFolderValid(const std::string& folder, const SetupConfig& setup);

}  // namespace quorvel::config
