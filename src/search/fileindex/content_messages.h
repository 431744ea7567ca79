#pragma once
// Log labels and error texts of the content indexer and the image-text indexer.
namespace quorvel::fileindex::msg {

inline constexpr const char* kContentStatus1 = "index content status1:";
inline constexpr const char* kContentStatus2 = "index content status2:";
inline constexpr const char* kAddContentBegin = "AddContent start ";
inline constexpr const char* kAddContentEnd = "AddContent done ";
inline constexpr const char* kProcess = "process ";
inline constexpr const char* kStatErr = "stat err";
inline constexpr const char* kContentFileFailed = "content of file failed :";
inline constexpr const char* kContentPassFailed = "content pass failed :";
inline constexpr const char* kImageNotIndexed = "image not indexed:";
// An image's text is asked for before the image has its index row.
inline constexpr const char* kImageNotIndexedText = "该图片尚未建立索引";

}  // namespace quorvel::fileindex::msg
