#pragma once
// The single-file indexer: indexes the name of one file outside an index run, for the change
// records of watchd (and files uploaded by other machines), with the same tests and the same
// t_file row as the folder walk, written at once. Its text is left pending for the content
// indexer.
//
// Its settings are those of the current setup: they are made again whenever the setup's name
// types, content types, added types or excluded folders differ from those they were made of, so
// a saved change counts at once.
//
// Any thread may call IndexFile; mu_ guards the settings, and the BatchRun's own lock
// serialises the writes (a flush may write another caller's row too).
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "search/fileindex/batch_run.h"
#include "search/fileindex/indexer_deps.h"
#include "search/fileindex/walk_settings.h"
#include "service/config/setup.h"

namespace quorvel::fileindex {

class IndexSingleFileName {
 public:
  struct Deps {
    const datastore::Stores& stores;
    config::Setup& setup;
  };

  explicit IndexSingleFileName(Deps deps);

  // Indexes the name of the file at path; true when its row was written. False when the path
  // lies in an excluded folder or a recycle bin or trash, is not a regular file of a name type
  // with a category, has a name that is not UTF-8, or its row is current. A store failure
  // throws StoreError.
  bool IndexFile(const std::string& path);

  // True when path passes the folder tests of IndexFile: not in an excluded folder, a recycle
  // bin or a trash.
  bool Admits(const std::string& path);

  // The settings IndexFile uses now.
  WalkSettings Settings();

 private:
  Deps deps_;
  BatchRun batch_;
  // The parts of the setup that the settings are made of.
  struct Source {
    std::vector<std::string> name_types, content_types, excluded;
    datastore::AppendTypes append_types;
    bool operator==(const Source&) const = default;
  };

  std::mutex mu_;  // guards the three members below
  bool made_ = false;
  Source source_;
  WalkSettings settings_;
};

}  // namespace quorvel::fileindex
