/*
 * Holds the names the extension registers, the word list's file name and the texts of its results.
 */
#pragma once
// Texts the extension reports back through SQLite.
namespace quorvel::sqlite_simple {

inline constexpr const char* kTokenizerName = "simple";
inline constexpr const char* kDictFunctionName = "jieba_dict";
inline constexpr const char* kDictFileName = "user.dict.utf8";
inline constexpr const char* kDictLoaded = "ok";
inline constexpr const char* kNeedFolder = "jieba_dict: the argument must be a folder path";
// The path follows directly, hence the blank at the end.
inline constexpr const char* kNoSuchFolder = "jieba_dict: no such folder: ";
inline constexpr const char* kCannotRead = "jieba_dict: cannot read ";
inline constexpr const char* kNoFts5 = "simple: this SQLite has no FTS5";

}  // namespace quorvel::sqlite_simple
