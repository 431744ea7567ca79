#pragma once
// What stores made by an earlier schema.sql lack, added when a store is opened. Each step is
// one statement that SQLite runs in its own transaction: a step cut short (power loss, a kill)
// leaves nothing behind and runs whole at the next opening.
#include "datastore/connection.h"
#include "util/base/error.h"

namespace quorvel::datastore {

// Runs every step on the writer; a store that has them all is left unchanged.
Expected<void> UpgradeStore(Connection& writer);

}  // namespace quorvel::datastore
