/*
 * Holds the texts that the peer request handlers put into a reply's meta, as its status, name or
 * message.
 */
#pragma once
// Texts of the peer request handlers.
namespace quorvel::p2p::handler::msg {

inline constexpr const char* kSuccess = "success";
inline constexpr const char* kFail = "fail";
inline constexpr const char* kNotAuthorized = "用户未被授权";
inline constexpr const char* kNotInIndex = "文件不在库中";
// Also used by PreviewImage inside a message, between the path and the system's error text.
inline constexpr const char* kStatFailed = "文件取得错误 文件可能不存在";
inline constexpr const char* kIsFolder = "此路径是文件夹";
inline constexpr const char* kOpenFailed = "文件打开错误";
inline constexpr const char* kReadFailed = "文件处理错误";
inline constexpr const char* kTooLarge = "文件太大";
inline constexpr const char* kConvertFailed = "文件转换错误";

}  // namespace quorvel::p2p::handler::msg
