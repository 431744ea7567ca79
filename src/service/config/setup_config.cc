/*
 * Converts the setup to and from JSON through the field list of SetupConfig, which both directions
 * share.
 */
#include "service/config/setup_config.h"

#include "util/fields/json.h"

namespace quorvel::config {

std::string EncodeSetup(const SetupConfig& setup) { return fields::DumpJson(fields::ToJson(setup)); }

SetupConfig DecodeSetup(std::string_view json) { return fields::ParseJson<SetupConfig>(json); }

}  // namespace quorvel::config
