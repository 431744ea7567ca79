#pragma once
// The extension that picks a document's extractor.
#include <string>
#include <string_view>

namespace quorvel::extract::convert {

// From the last "." to the end, dot included, lower-cased (ASCII). Empty when the path has no "."
// or a "/" follows its last "."; a backslash is an ordinary character here.
std::string FileExtension(std::string_view path);

}  // namespace quorvel::extract::convert
