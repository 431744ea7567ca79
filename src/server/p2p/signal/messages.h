/*
 * Fixed error texts that the signalling code returns when a dial, a send or a wait for a reply
 * fails.
 */
#pragma once
// Texts of the signalling client.
namespace quorvel::p2p::signal::msg {

inline constexpr const char* kRequestTimeout = "request timeout";
inline constexpr const char* kMalformedUrl = "malformed ws or wss URL";
inline constexpr const char* kNotConnected = "signal connection is not open";
inline constexpr const char* kTlsUnsupported = "wss is not supported: use a ws address";

}  // namespace quorvel::p2p::signal::msg
