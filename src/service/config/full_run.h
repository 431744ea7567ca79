#pragma once
#include <string_view>

#include "service/config/setup_config.h"

namespace quorvel::config {

// Whether saving the setup given as JSON requires a full index run: true when, compared with
// current, the included or excluded folders (in any order), the content or name types
// with their categories, or "include_folder", "index_error_file" or "keep_nonexist_file"
// differ. Schedules, remote access and sizes never do.
bool SetupNeedsFullRun(const SetupConfig& current, std::string_view new_setup_json);

}  // namespace quorvel::config
