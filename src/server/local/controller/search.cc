#include "server/local/controller/search.h"

#include <malloc.h>

#include <string>
#include <vector>

#include "bean/document_req.h"
#include "bean/search_info.h"
#include "server/local/controller/messages.h"
#include "service/config/config.h"
#include "service/config/keys.h"
#include "service/document.h"
#include "service/duplicate.h"
#include "service/duplicate_search_info.h"
#include "service/search.h"
#include "service/search_keyword.h"
#include "service/search_numbers.h"
#include "util/fields/json.h"
#include "util/fields/json_text.h"
#include "util/log/log.h"

namespace quorvel::server::local::controller {
namespace {

std::string JoinLines(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += '\n';
    out += items[i];
  }
  return out;
}

// Large result lists leave much freed memory behind; the service lives long in the background.
void ReleaseFreedMemory() { ::malloc_trim(0); }

// A page of the usual size leaves little behind, and the next search takes it up again. Giving
// it back after every search would cost each search the trim's walk of every arena and page
// faults on what it gave back, and every core running the service a TLB flush (madvise): with
// several clients that cost more than the search. So only pages larger than the usual size are
// followed by a trim.
void ReleaseFreedMemoryAfterLargePage(std::size_t rows) {
  if (rows > static_cast<std::size_t>(service::SearchPage{}.count)) ReleaseFreedMemory();
}

// The configured largest page.
std::int64_t MaxCount(const Deps& deps) {
  return service::MaxCountOf(deps.config.GetConfig(config::kSearchMaxCount, config::kSearchMaxCountDefault));
}

// A request refused before any work: the full envelope's fail form, data {}.
Reply Refused(const std::string& text) {
  Result result;
  result.Meta = FailMeta(kStatusFail, text);
  LOGD(msg::kMeta, fields::JsonText(result.Meta));
  return FullReply(result);
}

}  // namespace

Reply Search(const Deps& deps, const Request& request) {
  bean::SearchInfo info = fields::ParseJson<bean::SearchInfo>(request.body);
  LOGD(msg::kReq, fields::JsonText(info));
  if (const Expected<void> allowed = service::CheckSearchLimits(info); !allowed) return Refused(allowed.error().text);
  if (info.DirsForDefault == "1") deps.config.SetConfig(config::kDefaultSearchFolder, JoinLines(info.Dirs));

  const bean::FileInfoList found =
      service::ComplexSearch({deps.stores, deps.setup, MaxCount(deps)}, info, info.FileCati);

  Meta meta = SuccessMeta();
  meta.Total = std::to_string(found.Total);
  LOGD(msg::kMeta, fields::JsonText(meta));
  Reply reply = FullReplyOf(found.FileInfos, meta);
  ReleaseFreedMemoryAfterLargePage(found.FileInfos.size());
  return reply;
}

Reply Document(const Deps& deps, const Request& request) {
  const auto req = fields::ParseJson<bean::DocumentReq>(request.body);
  LOGD(msg::kReq, fields::JsonText(req));

  Result result;
  const Expected<bean::FileInfo> file = service::Document(deps.stores, req.Id, req.FileCati);
  if (!file) {
    result.Meta = FailMeta(kStatusFail, file.error().text);
    LOGD(msg::kData, fields::DumpJson(result.Data));
  } else {
    result.Data = fields::ToJson(*file);
    result.Meta = SuccessMeta();
  }
  LOGD(msg::kMeta, fields::DumpJson(ShortMetaJson(result.Meta)));
  return ShortReply(result);
}

Reply SelectDuplicate(const Deps& deps, const Request& request) {
  const auto req = fields::ParseJson<service::DuplicateSearchInfo>(request.body);
  LOGD(msg::kReq, fields::JsonText(req));

  const auto listed =
      service::SelectDuplicate({deps.stores, deps.hashing, MaxCount(deps)}, req.FileCati, req, request.client_gone);
  if (!listed) return Refused(listed.error().text);
  const auto& found = *listed;
  Meta meta = SuccessMeta();
  meta.Total = std::to_string(found ? found->size() : 0);
  LOGD(msg::kMeta, fields::JsonText(meta));
  Reply reply = found ? FullReplyOf(*found, meta) : FullReplyOf(nullptr, meta);
  ReleaseFreedMemory();
  return reply;
}

}  // namespace quorvel::server::local::controller
