#pragma once
// The nine category stores of the service, opened once at start-up.
#include <string>
#include <string_view>

#include "datastore/sqlite_store.h"
#include "util/common/error.h"

namespace quorvel::datastore {

// "files.sqlite" for commondoc, the category name + ".sqlite" for the others.
std::string StoreFileName(std::string_view cati);

// The absolute form of the folder part of app_data_path (empty: the working folder).
std::string DataFolderOf(const std::string& app_data_path);

// Opens the nine stores in the order commondoc, otherdoc, audio, video, archive, folder,
// execute, image, others, loading the tokenizer extension and its dictionary from the program's
// folder. The first missing file or failing set-up ends the opening with an error that names
// the file and the reason; the stores are then left as they were.
Expected<void> InitDs(const std::string& app_data_path);
// The same, with the folder that holds simple.so and dict/ given.
Expected<void> InitDs(const std::string& app_data_path, const std::string& bin_folder,
                      SqliteStore::Options options = {});

// The store of a category, or nullptr when name is not exactly one of the nine.
SqliteStore* GetDsByFileCati(std::string_view name);

}  // namespace quorvel::datastore
