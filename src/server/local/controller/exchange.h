#pragma once
// What a JSON route's handler sees of a request and what it answers, kept apart from the HTTP
// server so that handlers are plain functions.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bean/result_json.h"
#include "server/local/controller/envelope.h"

namespace quorvel::server::local::controller {

inline constexpr const char* kJsonContentType = "application/json; charset=utf-8";

struct Request {
  std::string method;
  std::string path;                           // without the query
  std::string query;                          // the text after "?", undecoded
  std::map<std::string, std::string> params;  // path parameters, e.g. "file_cati"
  std::string body;                           // empty for GET routes
  // Whether the client has closed its connection, for handlers whose work is long; empty when
  // the server cannot tell (then the client never counts as gone). See ClientGoneCheck.
  std::function<bool()> client_gone;
};

struct Reply {
  int status = 200;
  std::string content_type = kJsonContentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // sent besides the content type
};

using Handler = std::function<Reply(const Request&)>;

// The query parameter of the request, URL-decoded; empty when missing or undecodable.
std::string QueryParameter(const std::string& query, const std::string& name);

// Status 200 with the envelope in its full or short form.
Reply FullReply(const Result& result);
Reply ShortReply(const Result& result);
// The full envelope of a success carrying data.
Reply FullSuccess(nlohmann::ordered_json data);

// Status 200 with the full envelope, its data written straight from records (a list of them,
// typically): the same text as FullReply of a Result holding fields::EncodeValue(data).
template <typename T>
Reply FullReplyOf(const T& data, const controller::Meta& meta) {
  return Reply{200, kJsonContentType, bean::EncodeResultOf(data, meta), {}};
}

}  // namespace quorvel::server::local::controller
