#pragma once
// The request log of the HTTP servers: one line per request on standard output with time,
// status, latency, client address, method and path. The query is never written: it can carry a peer's token.
#include <chrono>
#include <ctime>
#include <string>

namespace quorvel::http {

// "[scoutd] 2024/05/01 - 09:03:07 | 200 |     1.234ms | 127.0.0.1 | POST \"/search\"" + "\n"
std::string RequestLogLine(std::time_t when, int status, std::chrono::steady_clock::duration took,
                           const std::string& client, const std::string& method, const std::string& path);

// Writes the line with one write, so that lines of concurrent requests never interleave.
void WriteRequestLog(const std::string& line);

}  // namespace quorvel::http
