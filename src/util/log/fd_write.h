#pragma once
// Raw descriptor writes shared by the sinks: an entry goes out in one write call, and a failed
// write is reported on standard error without stopping the program.
#include <string>
#include <string_view>

namespace quorvel::log::detail {

// Writes all of data; on failure returns false and sets error to the system's text.
bool WriteAll(int fd, std::string_view data, std::string& error);

// "Failed to fire hook: " + error + "\n" on standard error, in one write.
void ReportHookFailure(std::string_view error);

}  // namespace quorvel::log::detail
