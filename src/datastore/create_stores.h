#pragma once
// Creates the nine category databases from the schema: what mkstores does.
#include <string>
#include <vector>

#include "util/base/error.h"

namespace quorvel::datastore {

// Creates data_folder (mode 0700) when missing, and each of the nine files that is missing
// (mode 0600) with the schema, loading the tokenizer extension from bin_folder. An existing
// file is never touched. Returns the paths of the files it created.
Expected<std::vector<std::string>> CreateStores(const std::string& data_folder, const std::string& bin_folder);

}  // namespace quorvel::datastore
