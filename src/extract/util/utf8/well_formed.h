#pragma once
// Whether bytes are well-formed UTF-8: no overlong forms, surrogates, values past U+10FFFF or
// sequences cut by the end.
#include <string_view>

namespace quorvel::extract::utf8 {

bool IsWellFormed(std::string_view s);

}  // namespace quorvel::extract::utf8
