/*
 * Turns each platform call into one HTTP request and its reply into a typed record. A call first
 * gets its checked base address, appends a path, encodes a request record or form, and passes the
 * reply through Decode, which stops at a transport failure or a non-2xx status. The login exchange
 * reads the reply itself, because it needs the body of a refusal. Downloads go through
 * DownloadViaTemp, whose set of busy paths, guarded by a mutex and a condition variable, is the
 * state that calls on one client share and change.
 */
#include "feishu/sdk/sdk.h"

#include <cerrno>
#include <cstdio>

#include "feishu/sdk/messages.h"
#include "util/fields/json.h"
#include "util/fs/sys_error.h"

namespace quorvel::feishu::sdk {
namespace {

constexpr const char* kTokenPath = "/suite/passport/oauth/token";
constexpr const char* kSearchPath = "/open-apis/suite/docs-api/search/object";
constexpr const char* kExportTasksPath = "/open-apis/drive/v1/export_tasks";
constexpr const char* kMetasPath = "/open-apis/drive/v1/metas/batch_query";

Headers Bearer(const std::string& user_token) { return {{"Authorization", "Bearer " + user_token}}; }

template <typename R>
std::string Encode(const R& record) {
  return fields::DumpJson(fields::ToJson(record));
}

// The record of a successful reply, decoded leniently.
template <typename R>
Expected<R> Decode(const char* method, const std::string& url, Expected<HttpReply> reply) {
  // A non-2xx reply ends here and its body is dropped unparsed. A 2xx reply with a non-zero code
  // in its record still counts as success.
  Expected<std::string> body = SuccessBody(method, url, std::move(reply));
  if (!body) return tl::unexpected(body.error());
  return fields::ParseJson<R>(*body);
}

}  // namespace

// Checked on every call and not once in the constructor, since endpoints() may return a different
// address each time.
Expected<std::string> Client::PassportBase() const { return CheckBaseUrl(options_.endpoints().passport); }

Expected<std::string> Client::OpenApiBase() const { return CheckBaseUrl(options_.endpoints().open_api); }

Expected<CommonUserAccessTokenResVo> Client::CommonGetUserAccessToken(const std::string& app_id,
                                                                      const std::string& app_secret,
                                                                      const std::string& code,
                                                                      const std::string& redirect_uri) const {
  const Expected<std::string> base = PassportBase();
  if (!base) return tl::unexpected(base.error());
  const std::string url = *base + kTokenPath;
  Expected<HttpReply> reply = http_.FormRequest(url,
                                                {{"grant_type", "authorization_code"},
                                                 {"code", code},
                                                 {"client_id", app_id},
                                                 {"client_secret", app_secret},
                                                 {"redirect_uri", redirect_uri}},
                                                {});
  if (!reply) return tl::unexpected(reply.error());
  // A refused code comes with an error status and the platform's reason in "error": that
  // reason is what the user should see.
  auto record = fields::ParseJson<CommonUserAccessTokenResVo>(reply->body);
  // A 400 whose body has "error" set returns the record with that reason. A 502 with an HTML page
  // leaves Error empty and becomes a failure naming the status. With a 2xx status the record is
  // returned even if Error is set.
  if (!reply->Ok() && record.Error.empty())
    return Fail(Described("POST", url) + msg::kHttpStatus + std::to_string(reply->status));
  return record;
}

Expected<CommonRefreshUserAccessTokenResVo> Client::CommonRefreshUserAccessToken(
    const std::string& refresh_token) const {
  const Expected<std::string> base = PassportBase();
  if (!base) return tl::unexpected(base.error());
  const std::string url = *base + kTokenPath;
  // Unlike the login exchange, a refusal sent with an error status yields only that status, as
  // Decode does not look at the body.
  return Decode<CommonRefreshUserAccessTokenResVo>("POST", url,
      http_.FormRequest(url, {{"grant_type", "refresh_token"}, {"refresh_token", refresh_token}}, {}));
}

Expected<SearchDocsRespVo> Client::SearchDocs(const std::string& user_token, const std::string& search_key,
                                              std::int64_t count, std::int64_t offset,
                                              const std::vector<std::string>& docs_types) const {
  const Expected<std::string> base = OpenApiBase();
  if (!base) return tl::unexpected(base.error());
  const std::string url = *base + kSearchPath;
  // Filled by position: count and offset have the same type, so swapping them here or in
  // SearchDocsReqVo would still compile.
  const SearchDocsReqVo req{search_key, count, offset, docs_types};
  return Decode<SearchDocsRespVo>("POST", url, http_.PostRequest(url, Encode(req), Bearer(user_token)));
}

Expected<ExportTasksResVo> Client::CreateExportTask(const std::string& user_token, const std::string& file_extension,
                                                    const std::string& token, const std::string& type) const {
  const Expected<std::string> base = OpenApiBase();
  if (!base) return tl::unexpected(base.error());
  const std::string url = *base + kExportTasksPath;
  const ExportTasksReqVo req{file_extension, token, type};
  return Decode<ExportTasksResVo>("POST", url, http_.PostRequest(url, Encode(req), Bearer(user_token)));
}

Expected<QueryExportTasksResVo> Client::QueryExportTask(const std::string& user_token, const std::string& token,
                                                        const std::string& ticket) const {
  const Expected<std::string> base = OpenApiBase();
  if (!base) return tl::unexpected(base.error());
  // The ticket comes from the platform: escaped, it stays one path segment.
  const std::string url = *base + kExportTasksPath + "/" + Escape(ticket);
  // The token travels in the query, yet Decode gets the address without it. Ticket "a/b" and token
  // "t" request ".../export_tasks/a%2Fb?token=t"; an empty token leaves the query out.
  return Decode<QueryExportTasksResVo>("GET", url, http_.Get(url, {{"token", token}}, Bearer(user_token)));
}

Expected<QueryFileMetaResVo> Client::QueryFileMeta(const std::string& user_token,
                                                   const std::vector<QueryFileMetaBaseReqVo>& docs,
                                                   bool with_url) const {
  const Expected<std::string> base = OpenApiBase();
  if (!base) return tl::unexpected(base.error());
  const std::string url = *base + kMetasPath;
  const QueryFileMetaReqVo req{docs, with_url};
  return Decode<QueryFileMetaResVo>("POST", url, http_.PostRequest(url, Encode(req), Bearer(user_token)));
}

Expected<void> Client::DownloadExportTask(const std::string& user_token, const std::string& file_token,
                                          const std::string& local_path) {
  const Expected<std::string> base = OpenApiBase();
  if (!base) return tl::unexpected(base.error());
  return DownloadViaTemp(*base + kExportTasksPath + "/file/" + Escape(file_token) + "/download", user_token,
                         local_path);
}

Expected<void> Client::DownloadFile(const std::string& user_token, const std::string& file_token,
                                    const std::string& local_path) {
  const Expected<std::string> base = OpenApiBase();
  if (!base) return tl::unexpected(base.error());
  return DownloadViaTemp(*base + "/open-apis/drive/v1/files/" + Escape(file_token) + "/download", user_token,
                         local_path);
}

Expected<void> Client::DownloadViaTemp(const std::string& url, const std::string& user_token,
                                       const std::string& local_path) {
  {
    std::unique_lock lock(busy_mu_);
    // The condition is tested again after each wake-up, because a finished download of another
    // path wakes this waiter too. Testing and inserting under one lock lets a single waiter claim
    // the path.
    busy_cv_.wait(lock, [&] { return !busy_.contains(local_path); });
    busy_.insert(local_path);
  }
  // Frees the path on every way out. It is set up before the temporary file is touched, so its
  // destructor runs only after the rename or clean-up is done.
  struct Release {
    Client& c;
    const std::string& path;
    ~Release() {
      {
        std::lock_guard lock(c.busy_mu_);
        c.busy_.erase(path);
      }
      // Wakes all waiters, since they may wait for different paths and a single wake-up could
      // reach one whose path is still busy.
      c.busy_cv_.notify_all();
    }
  } release{*this, local_path};

  // Lies in the target's own directory, so the rename stays within one directory and replaces the
  // target in a single step.
  const std::string temp = local_path + kTempSuffix;
  // Clears a leftover of an interrupted download, or a symbolic link that DownloadRequest would
  // refuse to open. The result is ignored because usually there is nothing to remove.
  std::remove(temp.c_str());
  if (Expected<void> done = http_.DownloadRequest(url, temp, Bearer(user_token)); !done) {
    std::remove(temp.c_str());
    return done;
  }
  if (std::rename(temp.c_str(), local_path.c_str()) != 0) {
    // Saved first, as std::remove may overwrite errno.
    const int err = errno;
    std::remove(temp.c_str());
    return fs::SysFail("rename", temp, err);
  }
  return {};
}

}  // namespace quorvel::feishu::sdk
