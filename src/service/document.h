#pragma once
// Questions about one indexed file, named by its category and its id exactly as stored (the id
// is not cleaned first). A category outside the nine and a failing statement throw StoreError.
#include <string>
#include <string_view>

#include "bean/file_info.h"
#include "datastore/stores.h"
#include "util/base/error.h"

namespace quorvel::service {

// The file's row with its extracted text (empty when it has none): file_name, modify_time, id,
// size, tags, md5, content_status, duplicate and content; the other fields stay empty. Fails
// with msg::kDocumentNoSearch when the category has no row with that id.
Expected<bean::FileInfo> Document(const datastore::Stores& stores, const std::string& id, std::string_view cati);

// Whether the category's t_file has a row with that id.
bool IsExist(const datastore::Stores& stores, const std::string& id, std::string_view cati);

// Whether that row exists and its text was extracted (ContentStatus::kDone).
bool IsIndexedSuccess(const datastore::Stores& stores, const std::string& id, std::string_view cati);

}  // namespace quorvel::service
