/*
 * Constant texts for the ways a peer session or its calls can fail, shared by the sources that
 * include them.
 */
#pragma once
// Texts of the peer sessions.
namespace quorvel::p2p::rtc::msg {

inline constexpr const char* kRequestTimeout = "request timeout";
// WebRtc::Close and OnChannelClosed end waiting calls with it.
inline constexpr const char* kConnectionLost = "connection lost";
inline constexpr const char* kReplyTooLarge = "reply arrives faster than it is read";
inline constexpr const char* kNotInited = "p2p not inited";
inline constexpr const char* kSignalConnectIssue = "signal connect issue";
// The trailing space is part of the text, as in kSessionNotExist.
inline constexpr const char* kConnectSelf = "不能远程连接本机 ";
inline constexpr const char* kConnectFailed = "connect failed";
inline constexpr const char* kConnectionNotExisted = "connection not existed";
inline constexpr const char* kSessionNotExist = "session not exist ";
inline constexpr const char* kNotThePeerOfTheSession = "not the peer of this session";

}  // namespace quorvel::p2p::rtc::msg
