/*
 * Performs one blocking libcurl POST per call and turns the outcome into either the reply body or
 * a PostFailure. The easy handle, header list and reply string are built anew for each call, so
 * concurrent callers share none of them, and libcurl fills the reply through AppendBody while
 * curl_easy_perform runs.
 */
#include "extract/remote/client/http_post.h"

#include "util/curl/curl_global.h"
#include "util/curl/handles.h"

namespace quorvel::extract::remote::client {
namespace {

// libcurl may call this several times for one reply, with chunks that are not null-terminated.
// Returning a count other than the one received makes it abort the transfer.
size_t AppendBody(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

}  // namespace

tl::expected<std::string, PostFailure> PostJson(int port, const std::string& route, const std::string& body,
                                                std::chrono::milliseconds timeout) {
  curl::CurlGlobalInitOnce();
  curl::Easy easy(curl_easy_init());
  if (!easy) return tl::unexpected(PostFailure{CURLE_FAILED_INIT, "curl_easy_init failed"});
  curl::HeaderList headers(curl_slist_append(nullptr, "Content-Type: application/json"));
  // An empty Expect header stops libcurl from waiting for "100 Continue" on larger bodies.
  headers.reset(curl_slist_append(headers.release(), "Expect:"));

  const std::string url = "http://127.0.0.1:" + std::to_string(port) + route;
  std::string reply;
  char error_text[CURL_ERROR_SIZE] = {0};
  CURL* c = easy.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(c, CURLOPT_NOPROXY, "127.0.0.1");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  // libcurl keeps this pointer without copying, so body must stay unchanged until the transfer
  // ends. The explicit size below lets it contain null bytes.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &AppendBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);

  const CURLcode rc = curl_easy_perform(c);
  // error_text stays empty when libcurl has no detail to add; the generic text for rc then stands
  // in.
  if (rc != CURLE_OK) {
    std::string text = "Post \"" + url + "\": " + (error_text[0] ? error_text : curl_easy_strerror(rc));
    return tl::unexpected(PostFailure{rc, std::move(text)});
  }
  return reply;
}

}  // namespace quorvel::extract::remote::client
