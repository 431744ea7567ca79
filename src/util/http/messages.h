#pragma once
// Log texts of the loopback servers.
namespace quorvel::http::msg {

// A client of another account than the service's: followed by its user id and " port:" the port.
inline constexpr const char* kOtherUser = "refused connection of another user, uid:";
// A client whose account could not be found: followed by its address, " port:" the port and the
// reason.
inline constexpr const char* kUnknownUser = "refused connection of an unknown user:";

}  // namespace quorvel::http::msg
