#pragma once
// gleand's port file: decimal digits, no line end.
#include <optional>
#include <string>

namespace quorvel::extract::remote::otherdoc {

// The port a port file's text names: 1 to 65535 in decimal digits and nothing else (a text that
// could carry more than a port never reaches a URL). None otherwise.
std::optional<int> ParsePort(const std::string& text);

// The whole file, none when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

}  // namespace quorvel::extract::remote::otherdoc
