#pragma once
#include <string_view>

#include "datastore/sqlite_store.h"

namespace quorvel::service {

// The store of a category. A name that is not one of the nine has none: that is logged and
// thrown as StoreError, like any store failure.
datastore::SqliteStore& StoreOf(std::string_view cati);

}  // namespace quorvel::service
