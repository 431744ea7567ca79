#pragma once
// Texts of the loopback servers: their log and their refusals.
namespace quorvel::http::msg {

// A client of another account than the service's: followed by its user id and " port:" the port.
inline constexpr const char* kOtherUser = "refused connection of another user, uid:";
// A client whose account could not be found: followed by its address, " port:" the port and the
// reason.
inline constexpr const char* kUnknownUser = "refused connection of an unknown user:";

// Replies to requests refused by their headers (request_checks.h).
inline constexpr const char* kDoubledHeader =
    "request refused: Host, Origin, Content-Length or Transfer-Encoding is given twice, or both lengths";
inline constexpr const char* kForeignHost = "request refused: the Host header does not name this service";
inline constexpr const char* kAnyOrigin = "request refused: this service takes no requests from web pages";
inline constexpr const char* kNotJson = "request refused: the body is not application/json";

}  // namespace quorvel::http::msg
