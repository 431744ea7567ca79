#pragma once
// Log labels and error texts of lensd's client.
namespace quorvel::extract::remote::ocr::msg {

inline constexpr const char* kNoText = "couldnot find any text";
inline constexpr const char* kImageError = "error for image";
inline constexpr const char* kOcrError = "ocr error:";
inline constexpr const char* kOcrPaths = "ocr paths:";
inline constexpr const char* kImage = "image:";
inline constexpr const char* kResDone = "res done";
inline constexpr const char* kStartDone = "ocr start done";

}  // namespace quorvel::extract::remote::ocr::msg
