#pragma once
// Texts of the peer-to-peer service.
namespace quorvel::p2p::msg {

inline constexpr const char* kStartResult = "StartP2P:";

}  // namespace quorvel::p2p::msg
