#include "global/remoteaccess/ping_client.h"

#include <curl/curl.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "bean/result.h"
#include "util/curl/bounded_body.h"
#include "util/curl/curl_global.h"
#include "util/curl/handles.h"
#include "util/fields/json.h"

namespace quorvel::remoteaccess {
namespace {

using curl::EasyDeleter;
using curl::ListDeleter;

// Replies of a ping are a few hundred bytes; a peer that sends more is not a LAN server.
constexpr std::size_t kMaxReplyBytes = 64 << 10;

// A header line "Name: value"; a value with a line break would split the request, so none is sent.
std::optional<std::string> HeaderLine(const std::string& name, const std::string& value) {
  if (value.find_first_of("\r\n") != std::string::npos) return std::nullopt;
  return name + ": " + value;
}

}  // namespace

std::optional<bean::RemoteService> PingRemote(const std::string& url, const std::string& username,
                                              const std::string& password, std::chrono::milliseconds timeout) {
  curl::CurlGlobalInitOnce();  // probes run side by side: the global set-up must come first
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return std::nullopt;
  const auto user = HeaderLine("Username", username);
  const auto pass = HeaderLine("Password", password);
  if (!user || !pass) return std::nullopt;
  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, user->c_str()));
  curl_slist_append(headers.get(), pass->c_str());

  curl::BoundedBody body{kMaxReplyBytes};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, 0L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &curl::AppendBounded);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  if (curl_easy_perform(c) != CURLE_OK) return std::nullopt;

  const auto j = nlohmann::json::parse(body.text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  const auto meta = j.find("meta");
  if (meta == j.end() || !meta->is_object()) return std::nullopt;
  const auto status = meta->find("status");
  if (status == meta->end() || !status->is_string() || *status != bean::kStatusSuccess) return std::nullopt;
  bean::RemoteService service;
  if (const auto data = j.find("data"); data != j.end()) fields::FromJson(*data, service);
  return service;
}

}  // namespace quorvel::remoteaccess
