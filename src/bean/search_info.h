#pragma once
// A search request, decoded from the JSON bodies of the local API, the LAN server and the
// peer-to-peer requests. Decoding is lenient (fields::ParseJson / FromJson): a missing or
// wrong-typed member keeps its empty value and undeclared keys are ignored. Numbers that
// travel as text ("count", "from", times and sizes) stay text here; the queries read them.
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "util/fields/field.h"

namespace quorvel::bean {

struct SearchInfo {
  std::vector<std::string> FileCati;  // categories to search
  std::vector<std::string> FileExts;  // without the dot
  std::string FileName;               // file-name keywords
  std::string MaxModifyTime;          // Unix seconds, inclusive
  std::string MinModifyTime;
  std::string MaxSize;                // bytes, inclusive; "0": no bound
  std::string MinSize;
  std::vector<std::string> FieldList;  // accepted, not used
  std::vector<std::string> Highlight;  // accepted, not used
  std::string Count;                   // page size; empty: "100"
  std::string From;                    // rows skipped per category; empty: "0"
  std::string SortField;               // accepted, not used
  std::string SortOrder;               // accepted, not used
  std::vector<std::string> Dirs;       // folder prefixes of the id
  std::string DirsForDefault;          // "1": store Dirs as the default search folders
  std::string Keyword;                 // content keywords
  std::string FolderKeyword;
  std::string Tag;
  std::string ContentFail;     // "1": failed rows only; "0": extracted rows only
  std::string Duplicate;       // "1": duplicate rows only
  std::string MergeDuplicate;  // "1": one row per MD5
  std::int64_t SearchSource = 0;  // 0: full-text index; else substring search
  bool OcrDone = false;
  bool ShowAbstract = false;

  bool operator==(const SearchInfo&) const = default;

  // A record cannot hold a member function named Fields and a field of that name, so the
  // "fields" key is carried by FieldList.
  static constexpr auto Fields() {
    using fields::Make;
    using S = SearchInfo;
    return std::tuple{Make("FileCati", "file_cati", &S::FileCati),
                      Make("FileExts", "file_exts", &S::FileExts),
                      Make("FileName", "file_name", &S::FileName),
                      Make("MaxModifyTime", "max_modify_time", &S::MaxModifyTime),
                      Make("MinModifyTime", "min_modify_time", &S::MinModifyTime),
                      Make("MaxSize", "max_size", &S::MaxSize),
                      Make("MinSize", "min_size", &S::MinSize),
                      Make("FieldList", "fields", &S::FieldList),
                      Make("Highlight", "highlight", &S::Highlight),
                      Make("Count", "count", &S::Count),
                      Make("From", "from", &S::From),
                      Make("SortField", "sort_field", &S::SortField),
                      Make("SortOrder", "sort_order", &S::SortOrder),
                      Make("Dirs", "dirs", &S::Dirs),
                      Make("DirsForDefault", "dirs_for_default", &S::DirsForDefault),
                      Make("Keyword", "keyword", &S::Keyword),
                      Make("FolderKeyword", "folder_keyword", &S::FolderKeyword),
                      Make("Tag", "tag", &S::Tag),
                      Make("ContentFail", "content_fail", &S::ContentFail),
                      Make("Duplicate", "duplicate", &S::Duplicate),
                      Make("MergeDuplicate", "merge_duplicate", &S::MergeDuplicate),
                      Make("SearchSource", "search_source", &S::SearchSource),
                      Make("OcrDone", "ocr_done", &S::OcrDone),
                      Make("ShowAbstract", "show_abstract", &S::ShowAbstract)};
  }
};

}  // namespace quorvel::bean
