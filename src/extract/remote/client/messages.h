#pragma once
// Log labels and error texts of the extraction service clients.
namespace quorvel::extract::remote::client::msg {

inline constexpr const char* kHasErr = "has err:";
inline constexpr const char* kImportError = "import error:";
inline constexpr const char* kNotJsonReply = "reply is not a JSON object";
inline constexpr const char* kUnknownError = "unknowerror";
inline constexpr const char* kRestart = "restart service:";
inline constexpr const char* kStartFailed = "start failed:";

}  // namespace quorvel::extract::remote::client::msg
