#pragma once
// Failure names and messages of the image preview (each reply carries one as name and message).
namespace quorvel::service::preview::msg {

inline constexpr const char* kCannotExamine = "文件取得错误 文件可能不存在";
inline constexpr const char* kIsFolder = "此路径是文件夹";
inline constexpr const char* kTooLarge = "文件太大";
inline constexpr const char* kFileError = "文件错误";

// Decoder errors of our own, which follow kFileError in a message.
inline constexpr const char* kUnknownFormat = "not an image of a known format";
inline constexpr const char* kNotRegular = "not a regular file";

// Debug log labels.
inline constexpr const char* kOpenError = "file open  error";
inline constexpr const char* kDecodeError = "file decode  error";

}  // namespace quorvel::service::preview::msg
