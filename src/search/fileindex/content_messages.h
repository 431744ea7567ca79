#pragma once
// Log labels of the content indexer.
namespace quorvel::fileindex::msg {

inline constexpr const char* kContentStatus1 = "index content status1:";
inline constexpr const char* kContentStatus2 = "index content status2:";
inline constexpr const char* kAddContentBegin = "AddContent start ";
inline constexpr const char* kAddContentEnd = "AddContent done ";
inline constexpr const char* kProcess = "process ";
inline constexpr const char* kStatErr = "stat err";
inline constexpr const char* kContentFileFailed = "content of file failed :";
inline constexpr const char* kContentPassFailed = "content pass failed :";

}  // namespace quorvel::fileindex::msg
