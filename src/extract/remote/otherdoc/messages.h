/*
 * Fixed texts for the launch of gleand: labels put before logged values, and error texts that end
 * in a space because the port file's path is appended to them directly.
 */
#pragma once
// Log labels and error texts of gleand's client.
namespace quorvel::extract::remote::otherdoc::msg {

inline constexpr const char* kLogPath = "logPath:";
inline constexpr const char* kExePath = "exePath:";
inline constexpr const char* kPortFile = "portFile:";
inline constexpr const char* kPortSleep = "port sleep:";
inline constexpr const char* kNoPortFile = "gleand wrote no port file: ";
inline constexpr const char* kExited = "gleand ended before it wrote its port file: ";
inline constexpr const char* kBadPort = "gleand's port file holds no port: ";

}  // namespace quorvel::extract::remote::otherdoc::msg
