#pragma once
// Messages and log labels of the search service operations.
namespace quorvel::service::msg {

// Document of an id that the category does not hold (two blanks at the end).
inline constexpr const char* kDocumentNoSearch = "Document : No search  ";

// Refusals of a search whose work would not be bounded; each names its limit.
inline constexpr const char* kTooManyTerms = "too many keywords: at most 64 in each of keyword, file_name and folder_keyword";
inline constexpr const char* kTooManyDirs = "too many folders: at most 64 in dirs";
inline constexpr const char* kNulInKeyword = "a keyword, tag or folder may not contain a NUL byte";

// A duplicate listing that finds every hashing thread busy and its queue full.
inline constexpr const char* kHashingBusy = "duplicate listing busy: too many listings at once, try again later";

// File operations.
inline constexpr const char* kSourceMissing = "原文件不存在";
inline constexpr const char* kTargetExists = "目标文件已经存在";
inline constexpr const char* kTargetNotRemoved = "目标文件已经存在, 但删除失败";
// A path that would be resolved against the service's working folder.
inline constexpr const char* kNotAbsolute = "path must be absolute: ";
// Debug log labels of the file operations.
inline constexpr const char* kMoveFileLabel = "MoveFile1 ";
inline constexpr const char* kCopyFileLabel = "CopyFile1 ";
inline constexpr const char* kMd5Label = "MD5:";
inline constexpr const char* kTotalLabel = "Total";

}  // namespace quorvel::service::msg
