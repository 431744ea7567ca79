#pragma once
// Local-time texts of the log: the line stamp and the date in the file names.
#include <chrono>
#include <string>

namespace quorvel::log::detail {

// "2022-05-01 09:03:07"
std::string LocalTimestamp(std::chrono::system_clock::time_point t);
// "20220501"
std::string LocalDate(std::chrono::system_clock::time_point t);

}  // namespace quorvel::log::detail
