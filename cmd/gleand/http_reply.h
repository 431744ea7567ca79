#pragma once
// What a handler answers, kept apart from the HTTP server so that handlers are plain functions.
#include <string>

namespace quorvel::gleand {

inline constexpr const char* kJsonContentType = "application/json; charset=utf-8";

struct HttpReply {
  int status = 200;
  std::string content_type = kJsonContentType;
  std::string body;
};

// A request body as read from the connection: at most the cap, and whether there was more.
struct RequestBody {
  std::string text;
  bool too_large = false;
};

// Request bodies are file paths in JSON: a megabyte is far more than any of them needs.
inline constexpr std::size_t kMaxBodyBytes = 1 << 20;

}  // namespace quorvel::gleand
