#pragma once
// The client side of another machine's "/remote/upload": one local file as the multipart field
// "file" (its base name as the file name), with the user name and password as headers, over
// libcurl. The standard proxy settings of the environment apply.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "util/base/error.h"

namespace quorvel::server::local::controller {

inline constexpr std::chrono::seconds kUploadTimeout{120};
inline constexpr std::chrono::milliseconds kUploadProgressInterval{200};

struct UploadCall {
  std::string url;  // http://<ip>:<port>/remote/upload
  std::string username;
  std::string password;
  std::chrono::milliseconds timeout = kUploadTimeout;  // the whole exchange
  std::chrono::milliseconds progress_interval = kUploadProgressInterval;
};

// The other machine's answer, whatever its HTTP status.
struct UploadAnswer {
  long status = 0;
  std::string body;
  std::uint64_t sent = 0;  // bytes of the file sent
  std::uint64_t size = 0;  // the file's size
};

// Told the bytes of the file read into the request so far and the file's size, at most once
// per progress interval while the body is being sent.
using UploadProgress = std::function<void(std::uint64_t sent, std::uint64_t size)>;

// Sends the file; a transport failure (no connection, time-out, unreadable file) gives its text.
// progress runs on the calling thread.
Expected<UploadAnswer> PostFile(const UploadCall& call, const std::string& path, const UploadProgress& progress);

}  // namespace quorvel::server::local::controller
