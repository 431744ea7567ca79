#pragma once
// The cloud-documents client's HTTP helpers over libcurl. Every request connects directly (never
// through a proxy), verifies the server's certificate and host name, follows redirects only to
// HTTPS (or back to the loopback address) and is bounded as a whole by the time-out, body
// included. A reply whose status is not 2xx is a failed call: its body is never taken for the
// answer, and a download never lands under the target's name.
#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "util/base/error.h"

namespace quorvel::feishu::sdk {

// Set on the request in list order; a later value of the same name replaces an earlier one.
using Headers = std::vector<std::pair<std::string, std::string>>;
using QueryParams = std::map<std::string, std::string>;
using FormFields = std::map<std::string, std::string>;

struct HttpOptions {
  std::chrono::milliseconds timeout{30000};      // each whole request
  std::size_t max_reply_bytes = std::size_t{16} << 20;  // JSON replies held in memory
};

// A reply that arrived, whatever its status.
struct HttpReply {
  long status = 0;
  std::string body;
  bool Ok() const { return status >= 200 && status < 300; }
};

class Http {
 public:
  explicit Http(HttpOptions options = {}) : options_(options) {}

  // POST with "Content-Type" "application/json", then the headers, the body.
  Expected<HttpReply> PostRequest(const std::string& url, const std::string& body, const Headers& headers) const;
  Expected<HttpReply> Post(const std::string& url, const QueryParams& params, const std::string& body,
                           const Headers& headers) const;
  Expected<HttpReply> GetRequest(const std::string& url, const Headers& headers) const;
  Expected<HttpReply> Get(const std::string& url, const QueryParams& params, const Headers& headers) const;
  // POST of the fields URL-encoded in key order, after the headers "Accept" and "Content-Type".
  Expected<HttpReply> FormRequest(const std::string& url, const FormFields& fields, const Headers& headers) const;

  // GET whose body is written into path (created or truncated, mode 0666 less the umask, a
  // symbolic link at path refused). A failure leaves whatever was written; callers download
  // under a temporary name (sdk.h).
  Expected<void> DownloadRequest(const std::string& url, const std::string& path, const Headers& headers) const;
  Expected<void> Download(const std::string& url, const QueryParams& params, const std::string& path,
                          const Headers& headers) const;

 private:
  HttpOptions options_;
};

// The body of a reply with a 2xx status; a failure naming the request and the status otherwise.
Expected<std::string> SuccessBody(const char* method, const std::string& url, Expected<HttpReply> reply);

// How failures name a request: method and address without its query, e.g. GET "https://a/b".
std::string Described(const char* method, const std::string& url);

// "" without parameters (or none with a value); else "?" and the pairs key=value joined by "&",
// keys and values URL-encoded.
std::string ConvertToQueryParams(const QueryParams& params);

// A text URL-encoded as a query value or a single path segment ("/" included).
std::string Escape(const std::string& text);

// A base address the client may use: https://host[:port][/path], or http:// for a loopback host
// only (127.0.0.0/8, "localhost", [::1]); no user, query or fragment. Gives it without a
// trailing "/".
Expected<std::string> CheckBaseUrl(const std::string& base);

}  // namespace quorvel::feishu::sdk
