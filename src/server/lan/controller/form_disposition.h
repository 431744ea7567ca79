#pragma once
// The "Content-Disposition" header of one part of an uploaded form, read as other machines of
// this kind write it: in a quoted value a backslash escapes only a special character ("\"" or
// "\\" and the like), so that a Windows path such as "..\..\report.doc" keeps its backslashes.
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::server::lan::controller {

struct FormDisposition {
  std::string name;                     // the field's name
  std::optional<std::string> filename;  // present for a file
};

// None when the header is not "form-data" with parameters that can be read.
std::optional<FormDisposition> ParseFormDisposition(std::string_view header);

}  // namespace quorvel::server::lan::controller
