#pragma once
// Log labels of the local API's handlers, and the item messages of their streams.
namespace quorvel::server::local::controller::msg {

inline constexpr const char* kReq = "req:";
inline constexpr const char* kReqPlain = "Req";
inline constexpr const char* kMeta = "meta:";
inline constexpr const char* kData = "data:";
inline constexpr const char* kDiskErr = " disk err:";
inline constexpr const char* kReqDeleteFileBatch = "req DeleteFileBatch:";
inline constexpr const char* kDoneDeleteFileBatch = "done DeleteFileBatch:";
inline constexpr const char* kConfigName = "config_name:";

// Refusals of "/set_setup_config": a label, the value, then kNotIndexed.
inline constexpr const char* kNotIndexed = "不在索引范围内";
inline constexpr const char* kLanShareFolder = "局域网共享文件夹";
inline constexpr const char* kP2pShareFolder = "互联网共享文件夹";
inline constexpr const char* kP2pConnectFailed = "连接失败";
inline constexpr const char* kP2pNotInited = "p2p not inited";
inline constexpr const char* kP2pTooManyMachines = "too many machines";
inline constexpr const char* kP2pInvalidFileName = "invalid file name";
inline constexpr const char* kIncrementFolder = "变量索引文件夹";
inline constexpr const char* kIncrementType = "变量索引文件类型";
inline constexpr const char* kManualFolder = "手动索引文件夹";
inline constexpr const char* kManualType = "手动索引文件类型";
inline constexpr const char* kCloudFolder = "飞书本地文件夹";
// A body of "/set_setup_config" that is not a JSON object.
inline constexpr const char* kSetupNotObject = "setup must be a JSON object";
inline constexpr const char* kReqOcr = "req Ocr:";
inline constexpr const char* kDoneOcr = "done Ocr:";
// Item messages of "/ocr".
inline constexpr const char* kOcrFileMissing = "文件不存在";
inline constexpr const char* kOcrTypeUnsupported = "OCR暂不支持该文件类型";

// "/upload_files": log labels and item messages.
inline constexpr const char* kUploadResultErr = "upload result err: ";
inline constexpr const char* kUploadResultUrl = "upload result url: ";
inline constexpr const char* kUploadResult = "upload result:";
inline constexpr const char* kUploadResultStatus = "upload result Status:";
inline constexpr const char* kUploadFileMissing = "文件不存在";
// The other machine answered with something other than its reply envelope.
inline constexpr const char* kUploadNotStored = "上传失败";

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
