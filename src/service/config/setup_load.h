#pragma once
// Reading the stored setup and filling in what a loaded setup always has.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "service/config/config.h"
#include "service/config/setup_config.h"

namespace quorvel::config {

// The types whose names and contents are indexed when the setup names no types, in this order.
inline constexpr std::array<std::string_view, 15> kDefaultIndexTypes = {
    "doc", "docx", "ppt", "pptx", "xls", "xlsx", "pdf", "wps", "csv", "txt", "md", "epub", "azw", "azw3", "mobi"};

inline constexpr std::int64_t kDefaultLimitSize = 100;
inline constexpr std::int64_t kDefaultAbstractSize = 100;
inline constexpr std::size_t kScheduleDays = 7;
inline constexpr std::size_t kSchedulesPerDay = 3;

// The JSON of an empty setup: what a first read of "DocfolderSetting" stores.
std::string EmptySetupJson();

// Applies the defaults of a loaded setup in place: the default types when no name types are
// set, the rebuilt "type_infos" with their flags, "index_type", the sizes and the schedules.
void NormaliseSetup(SetupConfig& setup);

// The stored setup ("DocfolderSetting", stored empty when missing), decoded and normalised.
// The result is not written back.
SetupConfig LoadSetup(ConfigTable& table);

}  // namespace quorvel::config
