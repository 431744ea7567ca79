#pragma once
// Log labels of the local API's handlers.
namespace quorvel::server::local::controller::msg {

inline constexpr const char* kReq = "req:";
inline constexpr const char* kReqPlain = "Req";
inline constexpr const char* kMeta = "meta:";
inline constexpr const char* kData = "data:";
inline constexpr const char* kDiskErr = " disk err:";
inline constexpr const char* kReqDeleteFileBatch = "req DeleteFileBatch:";
inline constexpr const char* kDoneDeleteFileBatch = "done DeleteFileBatch:";

}  // namespace quorvel::server::local::controller::msg
