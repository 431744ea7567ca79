#pragma once
// One indexed file or folder: the row shape of t_file (with its t_content text when asked), and
// what every reply and every other machine receives. The field table gives both the JSON keys
// and the columns; fields without a column of their own ("FullPath", "CreateTime", "IsFolder",
// "could_download", "could_preview", "file_cati", "DupRemove") keep their empty value when rows
// are read, unless a query selects a column under that name. JSON encoding writes every key in
// this order, also when empty (fields::ToJson, then fields::DumpJson: names need not be UTF-8).
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "util/fields/field.h"

namespace quorvel::bean {

// DupRemove of a row that duplicate merging drops.
inline constexpr const char* kNeedRemove = "NeedRemove";

// Ext of a folder row.
inline constexpr const char* kFolderExt = "999";

struct FileInfo {
  std::string Id;              // folder part + "/" + name
  std::int64_t InternalId = 0;
  std::string FullPath;        // folder part ending in "/"; set when a row is built for writing
  std::string FileName;
  std::string Ext;             // as indexed, "999" for folders; set when a row is built for writing
  std::int64_t Size = 0;
  std::string Content;         // t_content text; document lookup only
  std::int64_t CreateTime = 0;
  std::int64_t ModifyTime = 0;  // Unix seconds
  bool IsFolder = false;
  std::string Fragment;        // text around the first match
  std::string Md5;             // 32 lower-case hex digits, or empty
  std::int64_t Duplicate = 0;
  std::int64_t ContentStatus = 0;
  std::string Tags;
  bool CouldDownload = false;
  bool CouldPreview = false;
  std::string FileCati;        // the category the row came from
  std::string DupRemove;

  bool operator==(const FileInfo&) const = default;

  static constexpr auto Fields() {
    using fields::Make;
    using F = FileInfo;
    return std::tuple{Make("Id", "id", &F::Id, "id"),
                      Make("InternalId", "internal_id", &F::InternalId, "internal_id"),
                      Make("FullPath", "FullPath", &F::FullPath),
                      Make("FileName", "file_name", &F::FileName, "file_name"),
                      Make("Ext", "Ext", &F::Ext, "ext"),
                      Make("Size", "size", &F::Size, "size"),
                      Make("Content", "content", &F::Content, "content"),
                      Make("CreateTime", "CreateTime", &F::CreateTime),
                      Make("ModifyTime", "modify_time", &F::ModifyTime, "modify_time"),
                      Make("IsFolder", "IsFolder", &F::IsFolder),
                      Make("Fragment", "fragment", &F::Fragment, "fragment"),
                      Make("Md5", "md5", &F::Md5, "md5"),
                      Make("Duplicate", "duplicate", &F::Duplicate, "duplicate"),
                      Make("ContentStatus", "content_status", &F::ContentStatus, "content_status"),
                      Make("Tags", "tags", &F::Tags, "tags"),
                      Make("CouldDownload", "could_download", &F::CouldDownload),
                      Make("CouldPreview", "could_preview", &F::CouldPreview),
                      Make("FileCati", "file_cati", &F::FileCati),
                      Make("DupRemove", "DupRemove", &F::DupRemove)};
  }
};

// A page of results. Never sent whole: callers send FileInfos as the reply's data and Total as
// its total.
struct FileInfoList {
  std::vector<FileInfo> FileInfos;  // an empty page is an empty list
  // Rows found; -1: at least the requested number of rows exist and more may follow.
  std::int64_t Total = 0;
};

}  // namespace quorvel::bean
