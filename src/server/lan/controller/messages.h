/*
 * Holds the fixed texts that handlers put into failure replies or in front of logged values.
 * Several replies use one text as both the name and the message of the failure.
 */
#pragma once
// Texts of the LAN server's handlers: replies to other machines and log labels.
namespace quorvel::server::lan::controller::msg {

// Means "permission error"; document, download and preview all send it for a path outside the
// granted folders.
inline constexpr const char* kNoRight = "权限错误";
inline constexpr const char* kNotIndexed = "文件不在库中";
// In a download this covers a failed open as well as a file that is not a regular one.
inline constexpr const char* kStatFailed = "文件取得错误 文件可能不存在";
inline constexpr const char* kIsFolder = "此路径是文件夹";
inline constexpr const char* kTooLarge = "文件太大";
// The preview's general failure: the open or the read failed, or the file is no image and too
// large to send raw.
inline constexpr const char* kFileError = "文件错误";
inline constexpr const char* kUploadFailed = "上传失败";
inline constexpr const char* kFileExists = "文件已经存在";
inline constexpr const char* kCreateFailed = "文件创建失败";
inline constexpr const char* kWriteFailed = "文件写入失败";
// Preview without an image decoder wired in.
inline constexpr const char* kNoDecoder = "no image decoder";

inline constexpr const char* kReq = "req:";
inline constexpr const char* kData = "data:";
inline constexpr const char* kMeta = "meta:";
inline constexpr const char* kFileOpenError = "file open  error";
inline constexpr const char* kFileDecodeError = "file decode  error";
inline constexpr const char* kWriteImageFailed = "unable to write image.";
inline constexpr const char* kUploadPath = "upload file path ;";
inline constexpr const char* kUploadIndexed = "upload indexed:";

}  // namespace quorvel::server::lan::controller::msg
