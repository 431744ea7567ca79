#pragma once
// Log labels of the local API's handlers.
namespace quorvel::server::local::controller::msg {

inline constexpr const char* kReq = "req:";
inline constexpr const char* kReqPlain = "Req";
inline constexpr const char* kMeta = "meta:";
inline constexpr const char* kData = "data:";
inline constexpr const char* kDiskErr = " disk err:";
inline constexpr const char* kReqDeleteFileBatch = "req DeleteFileBatch:";
inline constexpr const char* kDoneDeleteFileBatch = "done DeleteFileBatch:";

// Cloud documents: what the user sees, then log labels.
inline constexpr const char* kChooseFolder = "请选择文件夹";
inline constexpr const char* kLoginStateInvalid = "飞书登录已失效，请重新登录";
inline constexpr const char* kDownloading = "正在下载";
inline constexpr const char* kTypeNotDownloadable = "文件类型不支持下载";
inline constexpr const char* kFeishuInit3 = "feishu init 3";
inline constexpr const char* kFeiShuAuthError = "FeiShuAuth error:";
inline constexpr const char* kFeiShuSearchError = "FeiShuSearch error:";
inline constexpr const char* kFeiShuDownloadError = "FeiShuDownload error:";
inline constexpr const char* kDownloadResultErr = "download result err: ";

}  // namespace quorvel::server::local::controller::msg
