/*
 * Answers the cloud-documents routes on top of one shared core::Feishu, whose Login() holds the
 * settings and tokens the handlers read and change. Logging in takes two calls: FeiShuInit saves
 * the settings and creates a state, and FeiShuAuth takes that state back before it trades the code
 * for tokens. Search and download both need the user token. They also build local paths from the
 * same title, type, modified time and token, so search looks for a copy where download would have
 * put it.
 */
#include "server/local/controller/feishu.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "datastore/type_info.h"
#include "feishu/core/auth.h"
#include "feishu/core/feishu.h"
#include "feishu/core/local_name.h"
#include "server/local/controller/feishu_records.h"
#include "server/local/controller/messages.h"
#include "server/local/controller/progress.h"
#include "server/local/controller/secret_mask.h"
#include "service/config/folder_valid.h"
#include "service/document.h"
#include "util/fields/json.h"
#include "util/log/log.h"

namespace quorvel::server::local::controller {
namespace {

namespace core = feishu::core;

constexpr std::int64_t kPageSize = 50;
constexpr std::int64_t kMaxHits = 200;

core::Feishu& Cloud(const Deps& deps) {
  if (!deps.feishu) throw std::logic_error("cloud documents are not set up");
  return *deps.feishu;
}

// FeiShuInit puts this address into the login link and FeiShuAuth passes it again with the code,
// so both take it from here to agree. The port is read on each call; without a port source it is
// 0.
std::string CallbackUrl(const Deps& deps) {
  const int port = deps.local_api_port ? deps.local_api_port->load() : 0;
  return "http://127.0.0.1:" + std::to_string(port) + "/feishu/auth";
}

// The total is set after SuccessMeta and goes out as text; routes other than the search leave it
// at "0".
Reply Success(nlohmann::ordered_json data, std::size_t total = 0) {
  Result result;
  result.Data = std::move(data);
  result.Meta = SuccessMeta();
  result.Meta.Total = std::to_string(total);
  return FullReply(result);
}

Reply Failure(nlohmann::ordered_json data, const std::string& name, const std::string& message) {
  Result result;
  result.Data = std::move(data);
  result.Meta = FailMeta(name, message);
  result.Meta.Total = "0";
  LOGD(msg::kMeta, fields::DumpJson(MetaJson(result.Meta)));
  return FullReply(result);
}

// Downloads go into this folder only when it names one absolutely: a relative path would be
// taken from the service's working folder.
bool UsableFolder(const std::string& folder) { return config::IsAbsoluteFolder(folder); }

// The settings as replies show them: the login status of now, the secret masked.
global::FeiShuBaseInfo Shown(core::FeishuLogin& login) {
  global::FeiShuBaseInfo info = login.GetFeishuBaseInfo();
  MaskSecret(info.AppSecret);
  return info;
}

}  // namespace

Reply FeiShuInit(const Deps& deps, const Request& request) {
  core::Feishu& cloud = Cloud(deps);
  const auto req = fields::ParseJson<global::FeiShuBaseInfo>(request.body);
  LOGD(msg::kReq, req.AppId, req.FeiShuLocalFolder, req.FeiLoginStatus);
  if (!UsableFolder(req.FeiShuLocalFolder)) return Failure(nullptr, msg::kChooseFolder, msg::kChooseFolder);

  // The platform's login base is fetched before anything is saved, so a failure here returns
  // before SetFeishuBaseInfo touches the stored settings.
  const Expected<std::string> passport = cloud.Client().PassportBase();
  if (!passport) return Failure(nullptr, passport.error().text, passport.error().text);
  core::FeishuLogin& login = cloud.Login();
  // The mask sent back keeps the stored secret.
  const std::string secret = req.AppSecret == kSecretMask ? login.GetFeishuBaseInfo().AppSecret : req.AppSecret;
  login.SetFeishuBaseInfo(req.AppId, secret, req.FeiShuLocalFolder, req.FeiLoginStatus);

  FeiShuInitRes res;
  res.FeiShuBaseInfo = Shown(login);
  res.CallbackUrl = CallbackUrl(deps);
  res.AuthUrl = core::GetAuthUrl(*passport, req.AppId, res.CallbackUrl, login.NewLoginState());
  Reply reply = Success(fields::ToJson(res));
  LOGD(msg::kFeishuInit3);
  return reply;
}

Reply FeiShuAuth(const Deps& deps, const Request& request) {
  core::Feishu& cloud = Cloud(deps);
  core::FeishuLogin& login = cloud.Login();
  // A login this service did not start (a forged callback from some web page) never reaches
  // the platform.
  if (!login.TakeLoginState(QueryParameter(request.query, "state"))) {
    LOGE(msg::kFeiShuAuthError, msg::kLoginStateInvalid);
    return Failure(nlohmann::ordered_json::array(), msg::kLoginStateInvalid, msg::kLoginStateInvalid);
  }
  const global::FeiShuBaseInfo settings = login.GetFeishuBaseInfo();
  const Expected<core::UserTokens> tokens = core::CommonAuthUser(
      cloud.Client(), settings.AppId, settings.AppSecret, QueryParameter(request.query, "code"), CallbackUrl(deps));
  if (!tokens) {
    LOGE(msg::kFeiShuAuthError, tokens.error());
    return Failure(nlohmann::ordered_json::array(), tokens.error().text, tokens.error().text);
  }
  // The tokens are stored first, so the login status in the reply is read with them in place.
  login.SetFeishuAuthInfo(*tokens);
  return Success(fields::ToJson(Shown(login)));
}

Reply FeiShuInfo(const Deps& deps, const Request& /*request*/) {
  return Success(fields::ToJson(Shown(Cloud(deps).Login())));
}

// Collects hits page by page, joins them with their metadata, reduces them to one record per token
// and then checks each against the local folder. A missing user token or a failed first page
// refuses the request; a later failed page or metadata query just leaves less in the answer.
Reply FeiShuSearch(const Deps& deps, const Request& request) {
  core::Feishu& cloud = Cloud(deps);
  const auto req = fields::ParseJson<FeiShuSearchReq>(request.body);
  const Expected<std::string> token = cloud.Login().GetFeishuUsertoken();
  auto refuse = [](const std::string& text) {
    LOGE(msg::kFeiShuSearchError, text);
    return Failure(nlohmann::ordered_json::array(), kStatusFail, text);
  };
  if (!token) return refuse(token.error().text);
  const std::string folder = cloud.Login().GetFeishuBaseInfo().FeiShuLocalFolder;

  const auto& client = cloud.Client();
  auto page = client.SearchDocs(*token, req.Keyword, kPageSize, 0, req.Types);
  if (!page) return refuse(page.error().text);
  // A page can arrive and still carry the platform's own error code; its Msg then becomes the
  // reply's message.
  if (page->Code != 0) return refuse(page->Msg);
  std::vector<feishu::sdk::DocEntities> hits = page->Data.DocsEntities;
  std::int64_t total = page->Data.Total;
  // The offset is that of the last page fetched. With a total of 120 the loop asks at 50 and 100
  // and stops at 150; with 1000 it asks at 50, 100 and 150 and stops at 200, the hit limit. The
  // total is taken anew from each page.
  for (std::int64_t offset = 0;;) {
    const std::int64_t next = offset + kPageSize;
    if (next >= total || next >= kMaxHits) break;
    page = client.SearchDocs(*token, req.Keyword, kPageSize, next, req.Types);
    if (!page) break;  // the hits gathered so far are answered
    hits.insert(hits.end(), page->Data.DocsEntities.begin(), page->Data.DocsEntities.end());
    total = page->Data.Total;
    offset = next;
  }

  std::vector<feishu::sdk::QueryFileMetaBaseReqVo> docs;
  for (const auto& hit : hits) docs.push_back({hit.DocsToken, hit.DocsType});
  std::map<std::string, feishu::sdk::QueryFileMetaDataResVo> metas;
  // Without metadata the hits still go out, with Url and ModifiedTime empty.
  if (const auto found = client.QueryFileMeta(*token, docs, true); found)
    for (const auto& meta : found->Data.Metas) metas[meta.DocToken] = meta;

  // One result per document, a later hit of a token replacing the earlier, in order of first
  // appearance.
  std::vector<FeiShuFileData> results;
  std::map<std::string, std::size_t> at;
  for (const auto& hit : hits) {
    FeiShuFileData data;
    data.Title = hit.Title;
    data.Type = hit.DocsType;
    data.Token = hit.DocsToken;
    if (const auto meta = metas.find(hit.DocsToken); meta != metas.end()) {
      data.ModifiedTime = meta->second.LatestModifyTime;
      data.Url = meta->second.Url;
    }
    // results.size() is the index the new record is about to get. For tokens A, B, A the map holds
    // A at 0 and B at 1, and the third hit overwrites results[0], leaving two records.
    if (const auto [it, added] = at.emplace(hit.DocsToken, results.size()); added)
      results.push_back(std::move(data));
    else
      results[it->second] = std::move(data);
  }

  const datastore::AppendTypes append = deps.setup.GetSetup().AppendTypes;
  for (FeiShuFileData& data : results) {
    if (!core::CheckCouldDownload(data.Type)) continue;
    // The folder test comes first, so no lookup is made in an unusable folder. Such a document is
    // still offered for download, and FeiShuDownload answers that with the choose-folder failure.
    if (!UsableFolder(folder) ||
        !core::CheckLocalFileExist(folder, data.Type, data.Title, data.ModifiedTime, data.Token)) {
      data.CouldDownload = true;
      continue;
    }
    data.LocalFilePath = core::GetLocalFilePath(folder, data.Type, data.Title, data.ModifiedTime, data.Token);
    const std::string cati = datastore::GetCatiByExt(core::ExportExtension(data.LocalFilePath), append);
    // A copy whose extension belongs to no category keeps its path but has no FileCati and no
    // preview.
    if (cati.empty()) continue;
    data.FileCati = cati;
    data.CouldPreview = service::IsIndexedSuccess(deps.stores, data.LocalFilePath, cati);
  }
  return Success(fields::EncodeValue(results), results.size());
}

void FeiShuDownload(const Deps& deps, ProgressStream& stream) {
  core::Feishu& cloud = Cloud(deps);
  // The folder is taken once, so every file of the batch goes to the same place even if the
  // settings change meanwhile; the user token below is likewise shared by the whole batch.
  const std::string folder = cloud.Login().GetFeishuBaseInfo().FeiShuLocalFolder;
  const std::optional<FeiShuDownloadReq> req = ReadRequestRecord<FeiShuDownloadReq>(stream);
  if (!req) return;

  FeiShuDownloadRes res;
  for (const FeiShuFileBase& file : req->Files) {
    FeiShuDownloadInfo info;
    info.Title = file.Title;
    info.Token = file.Token;
    res.DownloadInfos[file.Token] = info;
  }
  Expected<std::string> token = cloud.Login().GetFeishuUsertoken();
  // An unusable folder is turned into a failed token so that one branch answers both; a token
  // error that is already there is kept.
  if (token && !UsableFolder(folder)) token = Fail(msg::kChooseFolder);
  if (!token) {
    LOGE(msg::kFeiShuDownloadError, token.error());
    Result frame = FailFrame(token.error().text, token.error().text);
    frame.Data = fields::ToJson(res);
    stream.Send(frame);
    return;
  }

  const int n = static_cast<int>(req->Files.size());
  for (int i = 0; i < n; ++i) {
    const FeiShuFileBase& file = req->Files[static_cast<std::size_t>(i)];
    const std::string message = std::string(msg::kDownloading) + file.Title;
    FeiShuDownloadInfo& info = res.DownloadInfos[file.Token];
    stream.Send(ProgressFrame(fields::ToJson(res), message));
    if (!core::CheckCouldDownload(file.Type)) {
      info.Message = msg::kTypeNotDownloadable;
      info.Status = static_cast<int>(ItemState::kFailed);
      stream.Send(ProgressFrame(fields::ToJson(res), message));
      continue;
    }
    const std::string path = core::GetLocalFilePath(folder, file.Type, file.Title, file.ModifiedTime, file.Token);
    // An existing copy counts as done without a download. No frame is sent for it here; its state
    // goes out with the next file's frame or with the complete one.
    if (core::CheckLocalFileExist(folder, file.Type, file.Title, file.ModifiedTime, file.Token)) {
      info.Status = static_cast<int>(ItemState::kDone);
      info.Percent = 100;
      info.LocalFilePath = path;
      continue;
    }
    info.Status = static_cast<int>(ItemState::kWorking);
    // Files listed twice with one token share a single info, so an earlier attempt may have left
    // its failure text here.
    info.Message.clear();
    const Expected<void> done =
        cloud.Download().DownloadFile(*token, file.Type, file.Title, file.ModifiedTime, file.Token, path);
    // A failed download is recorded in info and the loop goes on with the next file.
    if (!done) {
      LOGD(msg::kDownloadResultErr, done.error());
      info.Message = done.error().text;
      info.Status = static_cast<int>(ItemState::kFailed);
    } else {
      info.Status = static_cast<int>(ItemState::kDone);
      info.Percent = 100;
      info.LocalFilePath = path;
    }
    res.Percent = BatchPercent(i, n);
    stream.Send(ProgressFrame(fields::ToJson(res), message));
  }
  stream.Send(CompleteFrame(fields::ToJson(res)));
}

global::FeiShuBaseInfo FeishuCloudSettings::GetFeishuBaseInfo() { return login_.GetFeishuBaseInfo(); }

void FeishuCloudSettings::SetFeishuFolder(const std::string& folder) { login_.SetFeishuFolder(folder); }

}  // namespace quorvel::server::local::controller
