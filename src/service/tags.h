#pragma once
// Tags of indexed files. A file's tags live in its t_file row (line feed, the tags joined by
// line feeds, line feed); t_tag in the "commondoc" store counts how often each tag was newly
// given to a file and when last. Counts never go down and rows of t_tag are never removed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bean/tag.h"
#include "datastore/stores.h"

namespace quorvel::service {

// At most this many tags answer a lookup.
inline constexpr int kMaxTagsListed = 50;

// Sets the file's tags to exactly tags (in order). Every tag that the file did not have yet
// (compared exactly; repeated in tags, counted each time) adds 1 to its t_tag count and sets
// its date to now, all in one transaction before the file's row is written. A file that the
// category does not hold, a category outside the nine and a failing statement throw StoreError
// before anything is written.
void TagFile(const datastore::Stores& stores, const std::string& id, std::string_view cati,
             const std::vector<std::string>& tags, std::int64_t now);

// The known tags that contain keyword under SQL LIKE ("%" and "_" in it are wildcards, ASCII
// letters match in either case), most recently given first, at most kMaxTagsListed.
std::vector<bean::Tag> GetTags(const datastore::Stores& stores, const std::string& keyword);

// The stored form of a file's tags.
std::string StoredTags(const std::vector<std::string>& tags);

}  // namespace quorvel::service
