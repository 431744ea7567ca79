#pragma once
// One open database connection with the store's set-up, and its cache of prepared statements.
#include <sqlite3.h>

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "datastore/statement.h"
#include "util/base/error.h"

namespace quorvel::datastore {

// What every connection loads: the tokenizer extension and its dictionary folder, both
// absolute paths.
struct ConnectionSetup {
  std::string extension_path;  // <program folder>/simple.so
  std::string dict_folder;     // <program folder>/dict
};

// The setup for the programs installed in bin_folder.
ConnectionSetup SetupForProgramFolder(const std::string& bin_folder);

// A writer runs the whole set-up. A reader skips the two pragmas that need the write lock
// (optimize, the truncating checkpoint), so that opening one never waits behind a write batch,
// and refuses writes (query_only): it only ever reads committed data beside the writer.
enum class Role { kWriter, kReader };

class Connection {
 public:
  // Opens path (which must exist) and runs the set-up in its fixed order: read-write in
  // serialized mode, busy time-out, WAL, locking and synchronous NORMAL, the extension, the
  // pragmas whose failures are ignored, then jieba_dict. A failing step closes the connection
  // and names the file and the reason.
  static Expected<std::unique_ptr<Connection>> Open(const std::string& path, const ConnectionSetup& setup,
                                                    Role role = Role::kWriter);

  // Opens path without the store's pragmas but with the tokenizer extension, for creating
  // the schema.
  static Expected<std::unique_ptr<Connection>> OpenForSchema(const std::string& path, const ConnectionSetup& setup);

  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* db() const { return db_; }

  // Runs SQL text without parameters (may hold several statements).
  Expected<void> Exec(const char* sql);

  // A prepared statement for this SQL text, from the cache when it was prepared before. The
  // indexers send the same few statements thousands of times; texts built with values in them
  // pass through the cache and age out.
  Expected<Statement*> Cached(const std::string& sql);

  // Whether a transaction is open on this connection.
  bool InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

  static constexpr std::size_t kCacheSize = 128;

 private:
  explicit Connection(sqlite3* db) : db_(db) {}

  sqlite3* db_;
  using Entry = std::pair<std::string, Statement>;
  std::list<Entry> lru_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> by_sql_;
};

}  // namespace quorvel::datastore
