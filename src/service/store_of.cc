/*
 * Turns the null that the lookup gives for an unknown category into a logged StoreError, so
 * callers receive a reference and need no null check.
 */
#include "service/store_of.h"

#include <string>

#include "datastore/stores.h"
#include "service/messages.h"
#include "util/common/error.h"
#include "util/log/log.h"

namespace quorvel::service {

datastore::SqliteStore& StoreOf(std::string_view cati) {
  datastore::SqliteStore* store = datastore::GetDsByFileCati(cati);
  if (store == nullptr) {
    std::string text = msg::kNoStore + std::string(cati);
    LOGE(text);
    throw StoreError(text);
  }
  return *store;
}

}  // namespace quorvel::service
