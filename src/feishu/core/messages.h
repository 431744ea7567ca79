/*
 * Gathers the failure texts and log labels of this folder as plain C strings. Those with
 * placeholders go through fmt::sprintf, so the order and kind of the placeholders must match the
 * arguments at the place of use.
 */
#pragma once
// Texts of the cloud-documents login and downloads: the user sees the Chinese ones.
namespace quorvel::feishu::core::msg {

inline constexpr const char* kPleaseSetAndLogin = "请设置并登录飞书";
inline constexpr const char* kPleaseLoginAgain = "请重新登录飞书";
inline constexpr const char* kTypeNotSupported = "file type not support download";
inline constexpr const char* kCreateExportFailed = "create export task failed, code: %d, message: %s";
inline constexpr const char* kExportFailed = "export task failed, code: %d, message: %s";
// Filled with the number of polls made and the last job status.
inline constexpr const char* kExportUnfinished = "export task not finished after %d polls, code: %d";
// The code is %s here because this reply carries its error as text, not as a number.
inline constexpr const char* kGetUserAccessTokenFailed = "get user access token failed, code: %s, message: %s";

// Log labels.
inline constexpr const char* kSetBaseInfo = "SetFeishuBaseInfo..";
inline constexpr const char* kSetAuthInfo = "SetFeishuAuthInfo 1";
inline constexpr const char* kInitInfo = "InitFeishuInfo..";
// The three numbered labels show how far a token request came: 1 follows the loading of the
// settings, 2 the check that a token is held.
inline constexpr const char* kGetToken0 = "GetFeishuUsertoken 0";
inline constexpr const char* kGetToken1 = "GetFeishuUsertoken 1";
inline constexpr const char* kGetToken2 = "GetFeishuUsertoken 2";
inline constexpr const char* kRefreshFailed = "refresh user access token failed:";
inline constexpr const char* kDownloadFile = "DownloadFile";
inline constexpr const char* kExportDownloaded = "ExportFile DownloadExportTask :";

}  // namespace quorvel::feishu::core::msg
