/*
 * Judges a request by its headers and gives back either a refusal or nothing. CheckHelperRequest
 * runs the checks in a fixed order and stops at the first that fails, so a request with several
 * faults gets the status of the earliest. SendRefusal then turns that result into the reply. No
 * state is kept between calls.
 */
#include "util/http/request_checks.h"

#include <strings.h>

#include <string>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SocketAddress.h>

#include "util/http/exchange.h"
#include "util/http/messages.h"

namespace quorvel::http {
namespace {

bool SameText(std::string_view a, std::string_view b) {
  // Sizes are compared first because a.size() also bounds the read of b, and views need not end in
  // a NUL.
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int Count(const Poco::Net::HTTPServerRequest& req, std::string_view name) {
  // Every entry is looked at: the collection need not keep equal names next to each other.
  int n = 0;
  for (const auto& [key, value] : req)
    if (SameText(key, name)) ++n;
  return n;
}

}  // namespace

bool HostAllowed(std::string_view host, int port) {
  const std::string p = ":" + std::to_string(port);
  return SameText(host, "127.0.0.1" + p) || SameText(host, "localhost" + p);
}

bool IsJsonContentType(std::string_view content_type) {
  // With no ';' find gives npos and substr keeps the whole value; "Application/JSON ;
  // charset=utf-8" is cut to "Application/JSON " and then trimmed.
  return SameText(Trim(content_type.substr(0, content_type.find(';'))), "application/json");
}

bool HasBody(const Poco::Net::HTTPServerRequest& req) {
  if (req.has("Transfer-Encoding")) return true;
  try {
    return req.hasContentLength() && req.getContentLength64() != 0;
  } catch (const Poco::Exception&) {
    return true;  // a Content-Length that is no number still announces something
  }
}

std::optional<Refusal> CheckSingleHeaders(const Poco::Net::HTTPServerRequest& req) {
  for (const char* name : {"Host", "Origin", "Content-Length", "Transfer-Encoding"})
    if (Count(req, name) > 1) return Refusal{400, msg::kDoubledHeader};
  if (req.has("Content-Length") && req.has("Transfer-Encoding")) return Refusal{400, msg::kDoubledHeader};
  return std::nullopt;
}

std::optional<Refusal> CheckHelperRequest(const Poco::Net::HTTPServerRequest& req) {
  // Comes first because the get calls below see a single entry of a name.
  if (auto refusal = CheckSingleHeaders(req)) return refusal;
  // A missing Host reads as "", which matches neither allowed form, so it gets 403 too.
  if (!HostAllowed(req.get("Host", ""), req.serverAddress().port())) return Refusal{403, msg::kForeignHost};
  if (req.has("Origin")) return Refusal{403, msg::kAnyOrigin};
  if (HasBody(req) && !IsJsonContentType(req.get("Content-Type", ""))) return Refusal{415, msg::kNotJson};
  return std::nullopt;
}

void SendRefusal(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& resp, const Refusal& refusal) {
  DropBody(req);
  // Must precede SendReply, since the choice goes out with the reply's headers.
  resp.setKeepAlive(false);
  SendReply(resp, refusal.status, "text/plain; charset=utf-8", refusal.message);
}

}  // namespace quorvel::http
