#pragma once
// Texts of the LAN server: refusals of the admission step, the recovery reply, log labels.
namespace quorvel::server::lan::msg {

inline constexpr const char* kUsernameEmpty = "用户名不能为空";
inline constexpr const char* kPasswordEmpty = "密码不能为空";
inline constexpr const char* kIpNotApproved = "未授权IP访问";
inline constexpr const char* kNotPermitted = "未授权访问";

// The reply of a handler aborted by a failure.
inline constexpr const char* kUnknownError = "unknowerror";
inline constexpr const char* kNotFound = "404 page not found";
// A request that came while the server shuts down.
inline constexpr const char* kShuttingDown = "server shutting down";
// The serving's error once shut down.
inline constexpr const char* kServerClosed = "http: Server closed";
inline constexpr const char* kDeadlineExceeded = "context deadline exceeded";

inline constexpr const char* kStartError = "remote Server start: ";
inline constexpr const char* kStopError = "remote Server stop: ";
inline constexpr const char* kHandlerFailed = "remote handler failed:";

}  // namespace quorvel::server::lan::msg
