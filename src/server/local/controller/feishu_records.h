#pragma once
// Requests and replies of the cloud-documents routes ("/feishu/..."), keys as the user interface
// spells them.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "global/feishu_base_info.h"
#include "util/fields/field.h"

namespace quorvel::server::local::controller {

using fields::Make;

// "/feishu/init"'s reply.
struct FeiShuInitRes {
  global::FeiShuBaseInfo FeiShuBaseInfo;
  std::string CallbackUrl;
  std::string AuthUrl;
  using S = FeiShuInitRes;
  static constexpr auto Fields() {
    return std::tuple{Make("FeiShuBaseInfo", "feishu_base_info", &S::FeiShuBaseInfo),
                      Make("CallbackUrl", "callback_url", &S::CallbackUrl), Make("AuthUrl", "auth_url", &S::AuthUrl)};
  }
};

// "/feishu/search"'s request: the types are passed to the platform as "docs_types".
struct FeiShuSearchReq {
  std::string Keyword;
  std::vector<std::string> Types;
  using S = FeiShuSearchReq;
  static constexpr auto Fields() { return std::tuple{Make("Keyword", "keyword", &S::Keyword), Make("Types", "types", &S::Types)}; }
};

// One hit of "/feishu/search", with what can be done with it here.
struct FeiShuFileData {
  std::string Title;
  std::string Type;
  std::string Token;
  std::string Url;
  std::string ModifiedTime;
  bool CouldUpdate = false;  // always false
  bool CouldDownload = false;
  bool CouldPreview = false;  // the local copy is indexed with its text
  std::string FileCati;       // category of the local copy
  std::string LocalFilePath;
  using S = FeiShuFileData;
  static constexpr auto Fields() {
    return std::tuple{Make("Title", "title", &S::Title), Make("Type", "type", &S::Type), Make("Token", "token", &S::Token),
                      Make("Url", "url", &S::Url), Make("ModifiedTime", "modified_time", &S::ModifiedTime),
                      Make("CouldUpdate", "could_update", &S::CouldUpdate),
                      Make("CouldDownload", "could_download", &S::CouldDownload),
                      Make("CouldPreview", "could_preview", &S::CouldPreview), Make("FileCati", "file_cati", &S::FileCati),
                      Make("LocalFilePath", "local_file_path", &S::LocalFilePath)};
  }
};

// A document to download, as the search returned it.
struct FeiShuFileBase {
  std::string Title;
  std::string Type;
  std::string Token;
  std::string Url;
  std::string ModifiedTime;
  using S = FeiShuFileBase;
  static constexpr auto Fields() {
    return std::tuple{Make("Title", "title", &S::Title), Make("Type", "type", &S::Type), Make("Token", "token", &S::Token),
                      Make("Url", "url", &S::Url), Make("ModifiedTime", "modified_time", &S::ModifiedTime)};
  }
};

// "/feishu/download"'s request message.
struct FeiShuDownloadReq {
  std::vector<FeiShuFileBase> Files;
  static constexpr auto Fields() { return std::tuple{Make("Files", "files", &FeiShuDownloadReq::Files)}; }
};

// One document of a download stream; "status" is an ItemState.
struct FeiShuDownloadInfo {
  std::string Title;
  std::string Type;
  std::string Token;
  std::string LocalFilePath;
  int Status = 0;
  int Percent = 0;
  std::string Message;
  using S = FeiShuDownloadInfo;
  static constexpr auto Fields() {
    return std::tuple{Make("Title", "title", &S::Title), Make("Type", "type", &S::Type), Make("Token", "token", &S::Token),
                      Make("LocalFilePath", "local_file_path", &S::LocalFilePath), Make("Status", "status", &S::Status),
                      Make("Percent", "percent", &S::Percent), Make("Message", "message", &S::Message)};
  }
};

// The progress record of a download stream: every document by its token from the first frame.
struct FeiShuDownloadRes {
  int Percent = 0;
  std::string Message;
  std::map<std::string, FeiShuDownloadInfo> DownloadInfos;
  using S = FeiShuDownloadRes;
  static constexpr auto Fields() {
    return std::tuple{Make("Percent", "percent", &S::Percent), Make("Message", "message", &S::Message),
                      Make("DownloadInfos", "download_infos", &S::DownloadInfos)};
  }
};

}  // namespace quorvel::server::local::controller
