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

}  // namespace quorvel::service::msg
