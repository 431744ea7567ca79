#pragma once
// "/search", "/document" and "/select_duplicate": keyword search, one file with its text, and
// the files whose content equals a given file's. A store failure (also an unknown category)
// throws StoreError, which the server answers with 500 and an empty body.
#include "server/local/controller/deps.h"
#include "server/local/controller/exchange.h"

namespace quorvel::server::local::controller {

// Body: SearchInfo. With "dirs_for_default" exactly "1" the searched folders are stored first
// under "DefaultSearchFolder", joined by line feeds. Full envelope; total = the list's Total.
Reply Search(const Deps& deps, const Request& request);

// Body: DocumentReq. Short envelope: the FileInfo with its content, or data {} and the error text.
Reply Document(const Deps& deps, const Request& request);

// Body: DuplicateSearchInfo. Full envelope; data null when nothing is found, total its length.
Reply SelectDuplicate(const Deps& deps, const Request& request);

}  // namespace quorvel::server::local::controller
