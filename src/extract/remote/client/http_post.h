#pragma once
// POST of a JSON body to a service on the loopback address, over libcurl.
#include <chrono>
#include <string>

#include <curl/curl.h>

#include "util/base/error.h"

namespace quorvel::extract::remote::client {

// A transport failure: libcurl's code (CURLE_COULDNT_CONNECT when nothing listens) and its text.
struct PostFailure {
  CURLcode code = CURLE_OK;
  std::string text;
};

// Posts body with the content type "application/json" to http://127.0.0.1:<port><route> and
// gives the reply body whatever the HTTP status. The whole exchange is bounded by timeout.
// Proxy settings are never used for the loopback address.
tl::expected<std::string, PostFailure> PostJson(int port, const std::string& route, const std::string& body,
                                                std::chrono::milliseconds timeout);

}  // namespace quorvel::extract::remote::client
