#pragma once
// The records of "/upload_files": the one request of the stream and the progress record of its
// frames.
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bean/document_req.h"
#include "util/fields/field.h"

namespace quorvel::bean {

// The local files (by full path) and the IPv4 address of the machine that receives them.
struct UploadReq {
  std::vector<DocumentReq> SourceFiles;
  std::string Ip;

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("SourceFiles", "source_files", &UploadReq::SourceFiles), Make("Ip", "ip", &UploadReq::Ip)};
  }
};

// One file of an upload batch.
struct UploadInfo {
  std::string Id;
  int Status = 0;   // an item state of the progress streams
  int Percent = 0;  // the share of this file sent
  std::string Message;  // why it failed; empty otherwise

  bool operator==(const UploadInfo&) const = default;

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("Id", "id", &UploadInfo::Id), Make("Status", "status", &UploadInfo::Status),
                      Make("Percent", "percent", &UploadInfo::Percent), Make("Message", "message", &UploadInfo::Message)};
  }
};

// The "data" of every "/upload_files" frame: every file of the request from the first frame on,
// keyed by id (files named twice share one entry).
struct UploadRes {
  int Percent = 0;
  std::string Message;  // always empty
  std::map<std::string, UploadInfo> UploadInfos;

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("Percent", "percent", &UploadRes::Percent), Make("Message", "message", &UploadRes::Message),
                      Make("UploadInfos", "upload_info", &UploadRes::UploadInfos)};
  }
};

}  // namespace quorvel::bean
