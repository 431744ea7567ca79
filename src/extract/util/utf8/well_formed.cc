#include "extract/util/utf8/well_formed.h"

#include <simdjson.h>

namespace quorvel::extract::utf8 {

// simdjson's check reads many bytes at a time whatever the script: texts of East Asian
// characters, three bytes each, are checked as fast as ASCII.
bool IsWellFormed(std::string_view s) { return simdjson::validate_utf8(s.data(), s.size()); }

}  // namespace quorvel::extract::utf8
