#pragma once
// One function per call of the cloud-documents platform. Calls on the open API send
// "Authorization: Bearer <user token>". A reply decodes leniently into its record (what cannot
// be read stays zero); a record with a non-zero "code" is the caller's to look at. Transport
// failures and replies with a status other than 2xx are errors. The functions keep no state:
// tokens come from the callers.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "feishu/sdk/http.h"
#include "feishu/sdk/vo.h"
#include "util/base/error.h"

namespace quorvel::feishu::sdk {

// Base addresses of the platform's passport (login and tokens) and open API endpoints.
struct Endpoints {
  std::string passport;
  std::string open_api;
};

// The suffix of every download's temporary name; the target appears only when complete.
inline constexpr const char* kTempSuffix = ".quorveltemp";

class Client {
 public:
  struct Options {
    std::function<Endpoints()> endpoints;  // read at each call, so a changed setting applies at once
    HttpOptions http;
  };
  explicit Client(Options options) : options_(std::move(options)), http_(options_.http) {}

  // The login exchange of an authorization code; the reply's "error" set when refused.
  Expected<CommonUserAccessTokenResVo> CommonGetUserAccessToken(const std::string& app_id, const std::string& app_secret,
                                                                const std::string& code,
                                                                const std::string& redirect_uri) const;
  // New tokens for a refresh token.
  Expected<CommonRefreshUserAccessTokenResVo> CommonRefreshUserAccessToken(const std::string& refresh_token) const;

  Expected<SearchDocsRespVo> SearchDocs(const std::string& user_token, const std::string& search_key,
                                        std::int64_t count, std::int64_t offset,
                                        const std::vector<std::string>& docs_types) const;
  Expected<ExportTasksResVo> CreateExportTask(const std::string& user_token, const std::string& file_extension,
                                              const std::string& token, const std::string& type) const;
  Expected<QueryExportTasksResVo> QueryExportTask(const std::string& user_token, const std::string& token,
                                                  const std::string& ticket) const;
  Expected<QueryFileMetaResVo> QueryFileMeta(const std::string& user_token,
                                             const std::vector<QueryFileMetaBaseReqVo>& docs, bool with_url) const;

  // Downloads into local_path + kTempSuffix and renames that onto local_path once complete; on
  // failure the temporary file is removed and local_path is left as it was. Downloads to the
  // same local path take turns: they would share the temporary file.
  Expected<void> DownloadExportTask(const std::string& user_token, const std::string& file_token,
                                    const std::string& local_path);
  Expected<void> DownloadFile(const std::string& user_token, const std::string& file_token,
                              const std::string& local_path);

  // The passport endpoint's base address, checked (see CheckBaseUrl).
  Expected<std::string> PassportBase() const;

 private:
  Expected<std::string> OpenApiBase() const;
  Expected<void> DownloadViaTemp(const std::string& url, const std::string& user_token,
                                 const std::string& local_path);

  Options options_;
  Http http_;
  std::mutex busy_mu_;  // guards busy_
  std::condition_variable busy_cv_;
  std::set<std::string> busy_;  // local paths being downloaded
};

}  // namespace quorvel::feishu::sdk
