#pragma once
#include <string>
#include <string_view>

namespace quorvel::fields {

// The default column of a field: its name in lower case with an underscore where a lower-case
// letter or digit is followed by a capital (FullPath -> full_path, MD5 -> md5, Md5Sum -> md5_sum).
std::string ColumnNameOf(std::string_view field_name);

}  // namespace quorvel::fields
