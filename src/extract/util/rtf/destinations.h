#pragma once
#include <string_view>

namespace quorvel::extract::rtf {

// Whether a control word starts a group whose content is not text.
bool IsDestination(std::string_view word);

}  // namespace quorvel::extract::rtf
