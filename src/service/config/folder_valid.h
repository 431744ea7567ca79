#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "service/config/setup_config.h"
#include "util/base/error.h"

namespace quorvel::config {

namespace msg {
// A folder of a request that is not absolute (followed by the folder as given).
inline constexpr const char* kFolderNotAbsolute = "folder must be an absolute path: ";
}  // namespace msg

// Whether folder is to be indexed under setup: it lies in (or is) an included folder and not in
// (or is) an excluded one. Folders are compared byte for byte with "/" appended; an empty entry
// of either list matches nothing.
bool CheckFolderValid(const std::string& folder, const SetupConfig& setup);

// Whether a folder may be indexed or stored in the setup: it starts with "/" and has no "." or
// ".." segment, so the ids found under it are full paths in their one spelling.
bool IsAbsoluteFolder(std::string_view folder);

// Every folder a request names to be indexed or saved in the setup passes IsAbsoluteFolder;
// otherwise fails with msg::kFolderNotAbsolute and the first folder that does not. A relative
// folder would be walked from the service's working folder and stored under relative ids.
Expected<void> CheckFoldersAbsolute(const std::vector<std::string>& folders);

}  // namespace quorvel::config
