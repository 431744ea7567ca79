#pragma once
// How shared folders are compared: each taken with its "/" separator, byte for byte, so that a
// share of /d/share covers /d/share/x but neither /d/share itself nor /d/share2.
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::permit {

// The folder with "/" appended unless it already ends in one.
std::string WithSeparator(std::string_view folder);

// Whether path lies inside one of the folders; false for an empty list.
bool IsPermitAccess(std::string_view path, const std::vector<std::string>& folders);

// Whether one folder lies in the other, or both are the same.
bool IsOverlap(std::string_view a, std::string_view b);

// list with the folders of other added in order. A folder that lies in (or is) one already in
// the list is left out; one that holds folders of the list replaces them, so the merge keeps
// the broader right.
std::vector<std::string> MergeFolder(std::vector<std::string> list, const std::vector<std::string>& other);

}  // namespace quorvel::permit
