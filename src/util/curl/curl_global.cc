/*
 * Sets libcurl up once; concurrent callers wait in call_once until that finishes.
 */
#include "util/curl/curl_global.h"

#include <mutex>

#include <curl/curl.h>

namespace quorvel::curl {

void CurlGlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace quorvel::curl
