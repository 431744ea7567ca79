#include <malloc.h>

#include "bean/result_json.h"
#include "bean/search_info.h"
#include "global/permit/folder_rules.h"
#include "server/lan/controller/handlers.h"
#include "server/lan/controller/messages.h"
#include "server/lan/controller/reply.h"
#include "service/config/keys.h"
#include "service/search.h"
#include "service/search_keyword.h"
#include "service/search_numbers.h"
#include "util/fields/json.h"
#include "util/log/log.h"

namespace quorvel::server::lan::controller {

int RemoteSearch(const Deps& deps, LanRequest& r) {
  const auto [found, rights] = deps.permits.GetPermitInfo(r.username, r.password);
  if (rights.Search.empty()) {
    bean::Result result;
    result.Data = nlohmann::ordered_json::array();
    result.Meta.Status = result.Meta.Name = result.Meta.Message = bean::kStatusSuccess;
    result.Meta.Total = "0";
    return SendResult(r, 200, result);
  }
  bean::SearchInfo info = fields::ParseJson<bean::SearchInfo>(ReadJsonBody(r));
  LOGD(msg::kReq, fields::DumpJson(fields::ToJson(info)));
  if (const Expected<void> allowed = service::CheckSearchLimits(info); !allowed)
    return SendFail(r, 200, bean::kStatusFail, allowed.error().text);

  // Only the granted folders are searched, each with its separator so that a share of /d/s
  // does not also cover /d/s2; the saved default folders of the local search stay as they are.
  info.Dirs.clear();
  for (const std::string& folder : rights.Search) info.Dirs.push_back(permit::WithSeparator(folder));
  info.DirsForDefault.clear();

  bean::FileInfoList page;
  try {
    const std::int64_t max_count =
        service::MaxCountOf(deps.config.GetConfig(config::kSearchMaxCount, config::kSearchMaxCountDefault));
    page = service::ComplexSearch({deps.stores, deps.setup, max_count}, info, info.FileCati);
  } catch (const StoreError& e) {
    return SendFail(r, 200, bean::kStatusFail, e.what());
  }
  for (bean::FileInfo& file : page.FileInfos) {
    file.CouldDownload = permit::IsPermitAccess(file.Id, rights.Download);
    file.CouldPreview = permit::IsPermitAccess(file.Id, rights.Preview);
  }
  bean::Meta meta;
  meta.Status = meta.Name = meta.Message = bean::kStatusSuccess;
  meta.Total = std::to_string(page.Total);
  const std::string envelope = bean::EncodeResultOf(page.FileInfos, meta);
  page = {};
  // Large pages leave much freed memory behind; the service lives long in the background.
  ::malloc_trim(0);
  return SendEncodedResult(r, 200, meta, envelope);
}

}  // namespace quorvel::server::lan::controller
