#pragma once
// The guards that end runaway workbooks, and their messages.
#include <cstddef>
#include <cstdint>

namespace quorvel::extract::xls {

inline constexpr const char* kBookMemoryIssue = "book memory issue";
inline constexpr const char* kSheetMemoryIssue = "sheet memory issue";
inline constexpr const char* kBookLoopIssue = "book loop issue";
inline constexpr const char* kSheetLoopIssue = "sheet loop issue";
inline constexpr const char* kNoWorkbookStream = "xls: no Workbook or Book stream";

// Reading the heap statistics is costly, so they are sampled once per this many records.
inline constexpr std::uint64_t kHeapCheckInterval = 50000;
inline constexpr std::size_t kHeapLimit = 300000000;
// A pass that has handled this many records is taken as looping.
inline constexpr std::uint64_t kMaxRecords = 8000001;
// A shared-string table that declares more strings than this is not read.
inline constexpr std::uint32_t kMaxSharedStrings = 1200000;

}  // namespace quorvel::extract::xls
