#pragma once
// Log labels of the local API's handlers, and the item messages of their streams.
namespace quorvel::server::local::controller::msg {

inline constexpr const char* kReq = "req:";
inline constexpr const char* kReqPlain = "Req";
inline constexpr const char* kMeta = "meta:";
inline constexpr const char* kData = "data:";
inline constexpr const char* kDiskErr = " disk err:";
inline constexpr const char* kReqDeleteFileBatch = "req DeleteFileBatch:";
inline constexpr const char* kDoneDeleteFileBatch = "done DeleteFileBatch:";
inline constexpr const char* kReqOcr = "req Ocr:";
inline constexpr const char* kDoneOcr = "done Ocr:";
// Item messages of "/ocr".
inline constexpr const char* kOcrFileMissing = "文件不存在";
inline constexpr const char* kOcrTypeUnsupported = "OCR暂不支持该文件类型";

}  // namespace quorvel::server::local::controller::msg
