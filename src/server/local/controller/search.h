#pragma once
// "/search", "/document" and "/select_duplicate": keyword search, one file with its text, and
// the files whose content equals a given file's. A store failure (also an unknown category)
// throws StoreError, which the server answers with 500 and an empty body.
#include "server/local/controller/deps.h"
#include "server/local/controller/exchange.h"

namespace quorvel::server::local::controller {

// Body: SearchInfo. What service::CheckSearchLimits refuses gets the full envelope's fail form
// (data {}, name "fail", the limit as message) and nothing is stored or searched. With
// "dirs_for_default" exactly "1" the searched folders are stored first under
// "DefaultSearchFolder", joined by line feeds. Full envelope; total = the list's Total. A "count"
// above the configured "SearchMaxCount" gets that many rows.
Reply Search(const Deps& deps, const Request& request);

// Body: DocumentReq. Short envelope: the FileInfo with its content, or data {} and the error text.
Reply Document(const Deps& deps, const Request& request);

// Body: DuplicateSearchInfo. Full envelope; data null when nothing is found (also for an "id"
// the category does not hold, which is never read), total its length. Hashing runs on
// deps.hashing and stops once the client has gone; when those threads are all taken, the fail
// form with the busy message. "count" is capped as in Search.
Reply SelectDuplicate(const Deps& deps, const Request& request);

}  // namespace quorvel::server::local::controller
