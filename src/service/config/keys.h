#pragma once
// The keys of the configuration table t_config and the values a first read stores.
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::config {

inline constexpr std::string_view kDocfolderSetting = "DocfolderSetting";  // the setup record (setup.h)
inline constexpr std::string_view kFeishuInfo = "FeishuInfo";
inline constexpr std::string_view kRemoteAccessSetting = "RemoteAccessSetting";
inline constexpr std::string_view kRemoteAccessPermitSetting = "RemoteAccessPermitSetting";
inline constexpr std::string_view kRemoteAccessPermitIP = "RemoteAccessPermitIP";
inline constexpr std::string_view kRemoteAccessPermitIpLimit = "RemoteAccessPermitIpLimit";
inline constexpr std::string_view kRemoteServerStatus = "RemoteServerStatus";
inline constexpr std::string_view kAlreadyFullRun = "AlreadyFullRun";
inline constexpr std::string_view kConfigSync = "ConfigSync";
inline constexpr std::string_view kLastFinishTime = "LastFinishTime";
inline constexpr std::string_view kP2pVerifyCode = "P2pVerifyCode";
inline constexpr std::string_view kDefaultSearchFolder = "DefaultSearchFolder";  // written only
// Origins, besides its own, from which web pages may call the local API: a JSON array of texts.
inline constexpr std::string_view kLocalApiAllowedOrigins = "LocalApiAllowedOrigins";
// The most rows one search or duplicate listing returns; a larger "count" gets this many.
inline constexpr std::string_view kSearchMaxCount = "SearchMaxCount";
// Seconds the change-record task sleeps when the watchbox folder holds no finished record.
inline constexpr std::string_view kIncrementPollSeconds = "IncrementPollSeconds";
// When positive, watchd's flush interval in seconds, in place of the one made of the setup's
// incremental interval.
inline constexpr std::string_view kIncrementFlushSeconds = "IncrementFlushSeconds";
// Base addresses of the cloud-documents platform: its passport (login) and open API endpoints.
// https://, or http:// for a loopback host only.
inline constexpr std::string_view kFeishuPassportBaseUrl = "FeishuPassportBaseUrl";
inline constexpr std::string_view kFeishuOpenApiBaseUrl = "FeishuOpenApiBaseUrl";
// The most pixels an image may declare for a preview to decode it.
inline constexpr std::string_view kPreviewMaxPixels = "PreviewMaxPixels";
// Peer-to-peer ICE: the STUN servers (a JSON array of "stun:host:port" texts) and the IPv4
// addresses candidates are gathered on (a JSON array; empty: every interface).
inline constexpr std::string_view kP2pStunServers = "P2pStunServers";
inline constexpr std::string_view kP2pIceLocalAddresses = "P2pIceLocalAddresses";

inline constexpr std::string_view kFeishuInfoDefault = "";
// The stored lists read "null" as an empty list.
inline constexpr std::string_view kRemoteAccessSettingDefault = "null";
inline constexpr std::string_view kRemoteAccessPermitSettingDefault = "null";
inline constexpr std::string_view kRemoteAccessPermitIPDefault = "null";
inline constexpr std::string_view kRemoteAccessPermitIpLimitDefault = "-1";  // "-1": every address
inline constexpr std::string_view kRemoteServerStatusDefault = "-1";         // "-1": LAN server off
inline constexpr std::string_view kAlreadyFullRunDefault = "0";
inline constexpr std::string_view kConfigSyncDefault = "0";
inline constexpr std::string_view kLastFinishTimeDefault = "1";  // Unix seconds
inline constexpr std::string_view kLocalApiAllowedOriginsDefault = "null";
inline constexpr std::string_view kSearchMaxCountDefault = "1000";
inline constexpr std::string_view kIncrementPollSecondsDefault = "120";
inline constexpr std::string_view kIncrementFlushSecondsDefault = "0";
inline constexpr std::string_view kFeishuPassportBaseUrlDefault = "https://passport.feishu.cn";
inline constexpr std::string_view kFeishuOpenApiBaseUrlDefault = "https://open.feishu.cn";
inline constexpr std::string_view kPreviewMaxPixelsDefault = "100000000";
inline constexpr std::string_view kP2pStunServersDefault =
    R"(["stun:stun.cloudflare.com:3478","stun:stun.sipgate.net:3478","stun:stun.stunprotocol.org:3478","stun:stun.voipbuster.com:3478"])";
inline constexpr std::string_view kP2pIceLocalAddressesDefault = "[]";

// Characters in a new peer-to-peer verify code.
inline constexpr std::size_t kP2pVerifyCodeLength = 6;

// A new peer-to-peer verify code: the default of kP2pVerifyCode, drawn from a cryptographic
// source.
std::string NewP2pVerifyCode();

}  // namespace quorvel::config
