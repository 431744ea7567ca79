#pragma once
// The nine category stores of the service, opened together at start-up and owned by the
// service's composition root (tests open their own).
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "datastore/file_cati.h"
#include "datastore/sqlite_store.h"
#include "util/base/error.h"

namespace quorvel::datastore {

// "files.sqlite" for commondoc, the category name + ".sqlite" for the others.
std::string StoreFileName(std::string_view cati);

// The absolute form of the folder part of app_data_path (empty: the working folder).
std::string DataFolderOf(const std::string& app_data_path);

// Filled once when opened, then only read: the stores themselves guard their connections, so
// any thread may use them.
class Stores {
 public:
  Stores(const Stores&) = delete;
  Stores& operator=(const Stores&) = delete;

  // The store of a category, or nullptr when name is not exactly one of the nine.
  SqliteStore* GetDsByFileCati(std::string_view name) const;

  // The store of a category. A name that is not one of the nine has none: that is logged and
  // thrown as StoreError, like any store failure.
  SqliteStore& StoreOf(std::string_view cati) const;

  // The "files.sqlite" store, which also holds t_config and t_folder.
  SqliteStore& ConfigStore() const { return StoreOf(FileCati::kCommonDoc); }

 private:
  friend Expected<std::unique_ptr<Stores>> InitDs(const std::string&, const std::string&, SqliteStore::Options);
  Stores() = default;

  std::array<std::unique_ptr<SqliteStore>, kAllFileCatis.size()> stores_;  // in kAllFileCatis order
};

// Opens the nine stores of the data folder of app_data_path in the order commondoc, otherdoc,
// audio, video, archive, folder, execute, image, others, loading the tokenizer extension and its
// dictionary from bin_folder (the program's folder). The first missing file or failing set-up
// ends the opening with an error that names the file and the reason.
Expected<std::unique_ptr<Stores>> InitDs(const std::string& app_data_path, const std::string& bin_folder,
                                         SqliteStore::Options options = {});
// The same, with the running program's folder.
Expected<std::unique_ptr<Stores>> InitDs(const std::string& app_data_path);

}  // namespace quorvel::datastore
