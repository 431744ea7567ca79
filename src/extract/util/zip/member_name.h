#pragma once
// Tests of member names against the numbered-part patterns of OOXML packages, such as
// "^word/header[0-9]+.xml$" where "." stands for any one character (so "header1Axml" matches).
#include <string_view>

namespace quorvel::extract::zip {

// name == prefix + one or more digits + any one character (not a line feed) + "xml".
bool MatchesNumberedXml(std::string_view name, std::string_view prefix);

}  // namespace quorvel::extract::zip
