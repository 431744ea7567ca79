/*
 * Runs text recognition on one image by way of lensd: Extract encodes the path and key,
 * PostToService starts the program through Launch if needed and posts, and ResultOf reduces the
 * decoded reply to a text or an error. The token is created once per client, so the key derived
 * from it stays right across restarts.
 */
#include "extract/remote/ocr/ocr.h"

#include "extract/remote/client/messages.h"
#include "extract/remote/client/port_launch.h"
#include "extract/remote/client/service_client.h"
#include "extract/remote/ocr/messages.h"
#include "extract/remote/ocr/ocr_bean.h"
#include "extract/remote/ocr/ocr_token.h"
#include "util/fs/clean_path.h"
#include "util/log/log.h"

namespace quorvel::extract::remote::ocr {
namespace {

// A refused connection (the service is still starting, or has died) is tried this many more times.
constexpr int kConnectRetries = 2;

std::string OcrFolder(const std::string& program_folder) { return fs::CleanPath(program_folder + "/ocr"); }
std::string LogFile(const std::string& program_folder) {
  return fs::CleanPath(program_folder + "/../log/ocr_extract_log");
}

// Checks go from the whole reply down to its first image, the only one read because a request
// names one path. At the top only status 1 is a failure, while for an image any status but 0 is.
// Pieces are joined without a separator, so "ab" and "cd" give "abcd"; an image without pieces
// gives an empty text with ExtractOk.
ExtractResult ResultOf(const OcrExtractRes& res) {
  if (res.status == 1) return {"", client::ExtractServiceError, std::string(client::msg::kHasErr) + res.error_info};
  if (res.data.empty()) return {"", client::ExtractServiceError, msg::kNoText};
  const OcrImageResult& first = res.data.front();
  if (first.status != 0) return {"", client::ExtractServiceError, msg::kImageError};
  std::string text;
  for (const auto& piece : first.data) text += piece.text;
  return {std::move(text), client::ExtractOk, ""};
}

}  // namespace

std::vector<std::string> Arguments(const std::string& program_folder, const std::string& token, int port) {
  const std::string ocr = OcrFolder(program_folder);
  return {"server",
          "--det_model_dir=" + ocr + "/inference/ch_ppocrv2_det_infer",
          "--use_angle_cls=true",
          "--cls_model_dir=" + ocr + "/inference/ch_ppocr_mobile_v2.0_cls_infer",
          "--rec_model_dir=" + ocr + "/inference/ch_ppocrv2_rec_infer",
          "--char_list_file=" + ocr + "/ppocr_keys_v1.txt",
          "--log_full_path=" + LogFile(program_folder),
          "--keyvalidate=" + token,
          "--port=" + std::to_string(port)};
}

// Members are initialised in declaration order, so token_ must stay declared before key_, which is
// computed from it.
Client::Client(Options options)
    : ServiceClient(kRole), options_(std::move(options)), token_(NewOcrToken()), key_(*KeyValidate(token_)) {}

Expected<client::Instance> Client::Launch() {
  const std::string& folder = options_.program_folder;
  // Called once per port attempt, so each command line carries the port reserved for that attempt.
  // The captured folder refers into options_ and outlives the call.
  auto spec_for = [this, &folder](int port) {
    LOGD(LogFile(folder), " ExtractServicePort:", port);
    platform::ChildSpec spec;
    spec.argv = {OcrFolder(folder) + "/lensd"};
    for (auto& a : Arguments(folder, token_, port)) spec.argv.push_back(std::move(a));
    spec.working_folder = OcrFolder(folder);
    return spec;
  };
  auto started = client::StartOnFreePort(kRole, options_.ports, options_.first_port, spec_for, *options_.clock,
                                         options_.start_wait);
  // Also reached when the wait ran out, since StartOnFreePort returns the instance then too.
  if (started) LOGD(msg::kStartDone);
  return started;
}

ExtractResult Client::Extract(const std::string& path) {
  LOGD(msg::kOcrPaths, path);
  const std::string body = EncodeOcrExtractReq({fs::CleanPath(path), key_});
  LOGD(msg::kImage, path);
  // With the default options, refused connections cost up to three posts and 6 seconds of waiting.
  // The timeout applies to each post separately.
  auto reply = client::PostToService(Service(), "/rec", body, options_.timeout, msg::kOcrError,
                                     {kConnectRetries, options_.retry_wait, options_.clock});
  if (!reply) return std::move(reply.error());
  const OcrExtractRes res = DecodeOcrExtractRes(*reply);
  LOGD(msg::kResDone);
  return ResultOf(res);
}

}  // namespace quorvel::extract::remote::ocr
