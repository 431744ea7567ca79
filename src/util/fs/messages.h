#pragma once
// Failure texts of the file helpers (each follows "<operation> <path>: ").
namespace quorvel::fs::msg {

inline constexpr const char* kNotRegular = "not a regular file";
inline constexpr const char* kStopped = "stopped";
inline constexpr const char* kSameFile = "source and target are the same file";
inline constexpr const char* kIntoItself = "cannot copy a folder into itself";
inline constexpr const char* kTooLarge = "file too large";

}  // namespace quorvel::fs::msg
