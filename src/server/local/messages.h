#pragma once
// Texts of the local API server: its start-up lines on standard output and the messages of the
// requests it refuses before any handler runs.
namespace quorvel::server::local::msg {

inline constexpr const char* kHttpStart = "http start:";
inline constexpr const char* kHttpFail = "http fail:";
inline constexpr const char* kWriteFail = "write fail";
inline constexpr const char* kServingStopped = "server stopped";
inline constexpr const char* kNotFound = "404 page not found";

inline constexpr const char* kForbiddenHost = "request refused: the Host header does not name this service";
inline constexpr const char* kForbiddenOrigin = "request refused: the Origin is not allowed";
inline constexpr const char* kBodyTooLarge = "request body too large";

inline constexpr const char* kHandlerAborted = "handler aborted:";
inline constexpr const char* kAllowedOriginsUnreadable = "allowed origins unreadable:";

}  // namespace quorvel::server::local::msg
