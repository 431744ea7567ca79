#pragma once
// A generated search index: the nine category stores in a temporary folder, filled with rows of
// realistic paths and names, and a share of the documents with extracted text (English and
// Chinese), opened as the service opens them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datastore/stores.h"

namespace quorvel::bench {

struct IndexShape {
  std::int64_t rows = 1000000;       // t_file rows over all nine categories
  std::int64_t text_rows = 100000;   // of those, documents with text in t_content
};

class GeneratedIndex {
 public:
  // Creates, fills and opens the stores; throws std::runtime_error on failure.
  explicit GeneratedIndex(IndexShape shape);
  ~GeneratedIndex();
  GeneratedIndex(const GeneratedIndex&) = delete;
  GeneratedIndex& operator=(const GeneratedIndex&) = delete;

  const IndexShape& shape() const { return shape_; }
  double seconds_to_build() const { return seconds_; }
  // The size of the data folder's files (stores with their WAL) once filled.
  double data_mib() const { return data_mib_; }
  const datastore::Stores& stores() const { return *stores_; }

 private:
  IndexShape shape_;
  std::string dir_;
  std::unique_ptr<datastore::Stores> stores_;
  double seconds_ = 0;
  double data_mib_ = 0;
};

// Creates the nine stores in data_folder and fills them as GeneratedIndex does, then closes them
// (a service started on the folder afterwards finds every row committed); throws
// std::runtime_error on failure.
void FillDataFolder(const std::string& data_folder, const IndexShape& shape);

// The names of the nine categories, as a search takes them.
const std::vector<std::string>& AllCategories();

// The process's index: built on first use with shape(), shared by every case, removed at exit.
GeneratedIndex& SharedIndex(const std::function<IndexShape()>& shape);

}  // namespace quorvel::bench
