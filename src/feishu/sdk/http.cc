/*
 * Performs blocking libcurl transfers, each on a fresh handle, with transport errors worded to
 * name the request without its query. The POST, GET and form calls assemble headers and body for
 * Perform, which gathers the reply in memory up to a size limit, while DownloadRequest streams the
 * body into a file. Both paths meet in Exchange, which reports the status without judging it;
 * DownloadRequest and SuccessBody turn a non-2xx status into a failure. CheckBaseUrl, Escape and
 * ConvertToQueryParams prepare the addresses beforehand.
 */
#include "feishu/sdk/http.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <curl/curl.h>

#include "feishu/sdk/messages.h"
#include "util/curl/bounded_body.h"
#include "util/curl/curl_global.h"
#include "util/curl/handles.h"
#include "util/fs/sys_error.h"
#include "util/fs/unique_fd.h"
#include "util/fs/write_all.h"

namespace quorvel::feishu::sdk {
namespace {

using curl::Easy;
using curl::HeaderList;

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlText {
  void operator()(char* p) const { curl_free(p); }
};

// Carries the descriptor into ToFile and the error number back out, because a libcurl write
// callback can only say that it stopped, not why. The descriptor is borrowed; DownloadRequest
// keeps ownership.
struct FileSink {
  int fd = -1;
  int err = 0;
};

size_t ToFile(char* data, size_t size, size_t count, void* out) {
  auto* sink = static_cast<FileSink*>(out);
  const size_t n = size * count;
  sink->err = fs::WriteAll(sink->fd, std::string_view(data, n));
  // A count below n makes libcurl abort the transfer, so a full disk ends the download at the
  // first failed chunk while err still holds the cause.
  return sink->err == 0 ? n : 0;
}

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "[::1]" || host == "::1") return true;
  if (host.rfind("127.", 0) != 0) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return false;
  }
  return dots == 3;
}

// Without a '?', find gives npos and substr keeps the whole text. Query values, such as the token
// QueryExportTask sends, stay out of error texts this way.
std::string WithoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

}  // namespace

std::string Described(const char* method, const std::string& url) {
  return std::string(method) + " \"" + WithoutQuery(url) + "\"";
}

namespace {

// Headers in list order, a later value of a name replacing an earlier one.
HeaderList MakeHeaders(const Headers& headers) {
  std::vector<std::pair<std::string, std::string>> merged;
  for (const auto& [name, value] : headers) {
    bool replaced = false;
    for (auto& m : merged)
      if (strcasecmp(m.first.c_str(), name.c_str()) == 0) {
        // The first entry keeps its position and spelling and only its value changes. Names
        // compare without regard to case, so "content-type" replaces the value of "Content-Type".
        m.second = value;
        replaced = true;
      }
    if (!replaced) merged.emplace_back(name, value);
  }
  HeaderList list;
  // An empty Expect header stops libcurl from waiting for "100 Continue" on larger bodies.
  list.reset(curl_slist_append(list.release(), "Expect:"));
  // curl_slist_append returns the head of the list, so ownership is given up before the call and
  // taken back after it; otherwise reset would free the nodes just returned.
  for (const auto& [name, value] : merged) list.reset(curl_slist_append(list.release(), (name + ": " + value).c_str()));
  return list;
}

// The options every request of this client shares.
Easy NewEasy(const std::string& url, const HttpOptions& options, char* error_text) {
  curl::CurlGlobalInitOnce();
  Easy easy(curl_easy_init());
  if (!easy) return easy;
  CURL* c = easy.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https,http");
  // Matches every host, so proxy settings from the environment have no effect either.
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // A redirect may lead back to the loopback stand-in over http only when the request started
  // there; otherwise only to https.
  const bool loopback_http = url.rfind("http://", 0) == 0;
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, loopback_http ? "https,http" : "https");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
  return easy;
}

// One exchange, the reply's body handed to write with sink; the reply's status, or the transport
// failure as "<method> "<url without query>": <reason>".
Expected<long> Exchange(const char* method, const std::string& url, const HttpOptions& options,
                        const std::string* body, const Headers& headers, curl_write_callback write, void* sink) {
  // libcurl keeps a pointer to this buffer, so it is declared before the handle and therefore
  // outlives it.
  char error_text[CURL_ERROR_SIZE] = {0};
  Easy easy = NewEasy(url, options, error_text);
  if (!easy) return Fail(msg::kCurlInit);
  CURL* c = easy.get();
  HeaderList list = MakeHeaders(headers);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
  if (body) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl does not copy the body here, so it has to stay alive until curl_easy_perform
    // returns. The explicit size lets it contain zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, sink);
  const CURLcode rc = curl_easy_perform(c);
  // Only transport failures end here: a 404 still gives CURLE_OK and is returned as a status. Some
  // errors leave the buffer empty, and then the generic text for the code is used.
  if (rc != CURLE_OK)
    return Fail(Described(method, url) + ": " + (error_text[0] ? error_text : curl_easy_strerror(rc)));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

Expected<HttpReply> Perform(const char* method, const std::string& url, const HttpOptions& options,
                            const std::string* body, const Headers& headers) {
  curl::BoundedBody sink{options.max_reply_bytes};
  const Expected<long> status = Exchange(method, url, options, body, headers, &curl::AppendBounded, &sink);
  // Checked before the transfer's own result, so that an oversized reply is reported as such and
  // not as a libcurl error.
  if (sink.too_large) return Fail(Described(method, url) + ": " + msg::kReplyTooLarge);
  if (!status) return tl::unexpected(status.error());
  return HttpReply{*status, std::move(sink.text)};
}

}  // namespace

Expected<HttpReply> Http::PostRequest(const std::string& url, const std::string& body, const Headers& headers) const {
  // Placed first so that a Content-Type among the caller's headers replaces it in MakeHeaders.
  Headers all{{"Content-Type", "application/json"}};
  all.insert(all.end(), headers.begin(), headers.end());
  return Perform("POST", url, options_, &body, all);
}

Expected<HttpReply> Http::Post(const std::string& url, const QueryParams& params, const std::string& body,
                               const Headers& headers) const {
  return PostRequest(url + ConvertToQueryParams(params), body, headers);
}

Expected<HttpReply> Http::GetRequest(const std::string& url, const Headers& headers) const {
  return Perform("GET", url, options_, nullptr, headers);
}

Expected<HttpReply> Http::Get(const std::string& url, const QueryParams& params, const Headers& headers) const {
  return GetRequest(url + ConvertToQueryParams(params), headers);
}

Expected<HttpReply> Http::FormRequest(const std::string& url, const FormFields& fields, const Headers& headers) const {
  // The caller's headers go first here, so the form's own Accept and Content-Type win over them,
  // the reverse of PostRequest.
  Headers all = headers;
  all.emplace_back("Accept", "application/json, text/javascript, */*; q=0.01");
  all.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  std::string body;
  // Empty values are kept, unlike in ConvertToQueryParams: a="" and b="x y" give "a=&b=x%20y".
  for (const auto& [key, value] : fields) {
    if (!body.empty()) body += '&';
    body += Escape(key) + "=" + Escape(value);
  }
  return Perform("POST", url, options_, &body, all);
}

Expected<void> Http::DownloadRequest(const std::string& url, const std::string& path, const Headers& headers) const {
  fs::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.ok()) return fs::SysFail("open", path, errno);
  FileSink sink{fd.get(), 0};
  const Expected<long> status = Exchange("GET", url, options_, nullptr, headers, &ToFile, &sink);
  // A failed write also makes status an error; testing err first reports the system's reason
  // together with the path.
  if (sink.err) return fs::SysFail("write", path, sink.err);
  if (!status) return tl::unexpected(status.error());
  if (*status < 200 || *status >= 300)
    return Fail(Described("GET", url) + msg::kHttpStatus + std::to_string(*status));
  // The file is complete on disk before the caller renames it into place.
  if (::fsync(fd.get()) != 0) return fs::SysFail("fsync", path, errno);
  return {};
}

Expected<void> Http::Download(const std::string& url, const QueryParams& params, const std::string& path,
                              const Headers& headers) const {
  return DownloadRequest(url + ConvertToQueryParams(params), path, headers);
}

Expected<std::string> SuccessBody(const char* method, const std::string& url, Expected<HttpReply> reply) {
  if (!reply) return tl::unexpected(reply.error());
  if (!reply->Ok()) return Fail(Described(method, url) + msg::kHttpStatus + std::to_string(reply->status));
  return std::move(reply->body);
}

// The address it is appended to must not have a query yet, as the result starts its own. With
// a="1", b="" and c="x y", b is skipped and the result is "?a=1&c=x%20y".
std::string ConvertToQueryParams(const QueryParams& params) {
  std::string out;
  for (const auto& [key, value] : params) {
    if (value.empty()) continue;
    out += out.empty() ? '?' : '&';
    out += Escape(key) + "=" + Escape(value);
  }
  return out;
}

std::string Escape(const std::string& text) {
  curl::CurlGlobalInitOnce();
  std::unique_ptr<char, CurlText> escaped(curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size())));
  return escaped ? std::string(escaped.get()) : std::string();
}

Expected<std::string> CheckBaseUrl(const std::string& base) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  auto refused = [&] { return Fail(msg::kBaseUrlRefused + base); };
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return refused();
  auto part = [&](CURLUPart which) -> std::string {
    char* text = nullptr;
    if (curl_url_get(url.get(), which, &text, 0) != CURLUE_OK || !text) return {};
    std::unique_ptr<char, CurlText> held(text);
    return held.get();
  };
  const std::string scheme = part(CURLUPART_SCHEME);
  const std::string host = part(CURLUPART_HOST);
  if (!part(CURLUPART_USER).empty() || !part(CURLUPART_QUERY).empty() || !part(CURLUPART_FRAGMENT).empty())
    return refused();
  if (host.empty() || !(scheme == "https" || (scheme == "http" && IsLoopbackHost(host)))) return refused();
  std::string out = base;
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace quorvel::feishu::sdk
