#include "server/local/controller/upload_files.h"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "bean/upload.h"
#include "global/remoteaccess/messages.h"
#include "server/local/controller/messages.h"
#include "server/local/controller/progress.h"
#include "server/local/controller/upload_client.h"
#include "util/common/ipv4.h"
#include "util/fields/json.h"
#include "util/fs/file_tests.h"
#include "util/log/log.h"

namespace quorvel::server::local::controller {
namespace {

void Mark(bean::UploadInfo& info, ItemState state, std::string message) {
  info.Status = static_cast<int>(state);
  info.Message = std::move(message);
}

int PercentOf(std::uint64_t sent, std::uint64_t size) {
  if (size == 0) return 100;  // all of nothing
  return static_cast<int>(sent * 100 / size);
}

// The user name and password of the listed machine with this address; both empty when none is.
std::pair<std::string, std::string> CredentialsFor(const Deps& deps, const std::string& ip) {
  for (const global::RemoteAccess& m : deps.remote.machines->Get())
    if (common::TrimBlanks(m.Ip) == ip) return {m.Username, m.Password};
  return {};
}

// The other machine's answer: stored only when its envelope says "success". A refusal gives
// its message; an answer that is no envelope (a server error, a proxy's page) is no success.
void Judge(bean::UploadInfo& info, const UploadAnswer& answer) {
  const auto j = nlohmann::json::parse(answer.body, nullptr, false);
  const nlohmann::json* meta = nullptr;
  if (j.is_object() && j.contains("meta") && j["meta"].is_object()) meta = &j["meta"];
  auto text = [&](const char* key) {
    return meta && meta->contains(key) && (*meta)[key].is_string() ? (*meta)[key].get<std::string>() : std::string();
  };
  if (text("status") == kStatusSuccess) return Mark(info, ItemState::kDone, "");
  std::string message = text("message");
  if (message.empty()) message = std::string(msg::kUploadNotStored) + " (HTTP " + std::to_string(answer.status) + ")";
  Mark(info, ItemState::kFailed, std::move(message));
}

}  // namespace

void UploadFiles(const Deps& deps, ProgressStream& stream) {
  const std::optional<bean::UploadReq> req = ReadRequestRecord<bean::UploadReq>(stream);
  if (!req) return;
  bean::UploadRes progress;
  for (const bean::DocumentReq& file : req->SourceFiles)
    progress.UploadInfos[file.Id] = {file.Id, static_cast<int>(ItemState::kPending), 0, ""};

  // Only an IPv4 address names the other machine: the text goes into the request's address.
  const bool valid_ip = common::ValidIP4(req->Ip);
  const std::string ip = common::TrimBlanks(req->Ip);
  const auto [username, password] = valid_ip ? CredentialsFor(deps, ip) : std::pair<std::string, std::string>{};
  LOGD(msg::kReq, fields::DumpJson(fields::ToJson(*req)));
  UploadCall call{"http://" + ip + ":" + deps.remote.remote_port + "/remote/upload", username, password};

  auto send = [&] { stream.Send(ProgressFrame(fields::ToJson(progress))); };
  const int n = static_cast<int>(req->SourceFiles.size());
  for (int i = 0; i < n; ++i) {
    const std::string& id = req->SourceFiles[static_cast<std::size_t>(i)].Id;
    bean::UploadInfo& info = progress.UploadInfos[id];
    if (!fs::Exists(id)) {
      Mark(info, ItemState::kFailed, msg::kUploadFileMissing);
      send();
      continue;
    }
    Mark(info, ItemState::kWorking, "");
    if (!valid_ip) {
      Mark(info, ItemState::kFailed, remoteaccess::msg::kIpInvalid);
    } else {
      // Runs on this thread while libcurl sends, so frames never overlap.
      const Expected<UploadAnswer> answer = PostFile(call, id, [&](std::uint64_t sent, std::uint64_t size) {
        info.Percent = PercentOf(sent, size);
        send();
      });
      if (!answer) {
        LOGD(msg::kUploadResultErr, answer.error().text);
        Mark(info, ItemState::kFailed, answer.error().text);
      } else {
        info.Percent = PercentOf(answer->sent, answer->size);
        LOGD(msg::kUploadResultUrl, call.url);
        LOGD(msg::kUploadResult, answer->body);
        LOGD(msg::kUploadResultStatus, answer->status);
        Judge(info, *answer);
      }
    }
    progress.Percent = BatchPercent(i, n);
    send();
  }
  stream.Send(CompleteFrame(fields::ToJson(progress)));
}

}  // namespace quorvel::server::local::controller
