#pragma once
// What every indexer of a run uses: the category stores, the LAN requests it yields to and the
// clock of its waits. Each is owned by the service's composition root (or by a test) and
// outlives the indexer.
#include "datastore/stores.h"
#include "global/in_flight.h"
#include "util/base/clock.h"

namespace quorvel::fileindex {

struct IndexerDeps {
  const datastore::Stores& stores;
  global::InFlightRequests& in_flight;
  Clock& clock;
};

}  // namespace quorvel::fileindex
