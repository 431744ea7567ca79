/*
 * These helpers split a request target, read or drop a request body through Poco's stream, and
 * send replies with their length set. Reading and dropping share one loop that stops at a byte
 * limit. A long reply sends only its head through the response and then writes to the connection
 * beneath it, so the two must go out in that order.
 */
#include "util/http/exchange.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/HTTPServerResponse.h>

namespace quorvel::http {

Target SplitTarget(const std::string& uri) {
  const auto q = uri.find('?');
  if (q == std::string::npos) return {uri, ""};
  return {uri.substr(0, q), uri.substr(q + 1)};
}

namespace {

// Reads and drops at most limit bytes of what is left of the body.
void DropRest(std::istream& in, std::size_t limit) {
  char buf[16 * 1024];
  std::size_t dropped = 0;
  // A last, short read sets the stream's fail state but still has a count above 0, so it is
  // counted before the loop ends.
  while (dropped < limit && (in.read(buf, sizeof buf) || in.gcount() > 0))
    dropped += static_cast<std::size_t>(in.gcount());
}

}  // namespace

// The size checks count whatever body holds on entry, so it must come in empty for them to measure
// this request alone.
bool ReadBodyUpTo(Poco::Net::HTTPServerRequest& req, std::size_t max_bytes, std::string& body) {
  if (req.hasContentLength() && req.getContentLength64() > static_cast<Poco::Int64>(max_bytes)) {
    body.clear();
    // A declared length within the drain limit can be read to its end; for a longer one draining
    // would stop midway, so none of it is read.
    if (req.getContentLength64() <= static_cast<Poco::Int64>(kDrainBytes)) DropRest(req.stream(), kDrainBytes);
    return false;
  }
  std::istream& in = req.stream();
  char buf[16 * 1024];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    body.append(buf, static_cast<std::size_t>(in.gcount()));
    // A chunked body declares no length, so the cap is checked after each piece, and body passes
    // it by at most one buffer before being cleared.
    if (body.size() > max_bytes) {
      body.clear();
      DropRest(in, kDrainBytes);
      return false;
    }
  }
  // The stream keeps a failed read to itself (badbit), and a body cut short by the client ends
  // like a whole one: neither may pass for a complete request.
  if (in.bad()) throw Poco::IOException("request body could not be read");
  // Only a declared length can show the cut: 60 bytes of a declared 100 throw here, while without
  // a length the end of the stream counts as the end of the body.
  if (req.hasContentLength() && static_cast<Poco::Int64>(body.size()) < req.getContentLength64())
    throw Poco::IOException("request body ended before its length");
  return true;
}

void DropBody(Poco::Net::HTTPServerRequest& req) {
  try {
    const bool chunked = req.getChunkedTransferEncoding();
    // The length is parsed inside the try because a malformed one throws a Poco exception.
    if (!chunked && !(req.hasContentLength() && req.getContentLength64() > 0 &&
                      req.getContentLength64() <= static_cast<Poco::Int64>(kDrainBytes)))
      return;
    DropRest(req.stream(), kDrainBytes);
  } catch (const Poco::Exception&) {
  }
}

void SendReply(Poco::Net::HTTPServerResponse& resp, int status, const std::string& content_type,
               std::string_view body) {
  resp.setStatusAndReason(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
  if (!content_type.empty()) resp.setContentType(content_type);
  resp.setContentLength64(static_cast<Poco::Int64>(body.size()));
  resp.sendBuffer(body.data(), body.size());
}

void SendLongReply(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& resp, int status,
                   const std::string& content_type, std::string_view body) {
  auto* served = dynamic_cast<Poco::Net::HTTPServerRequestImpl*>(&req);
  // The connection can be reached only through Poco's own request class. A HEAD reply carries the
  // length but no body, which sendBuffer observes and the loop below would not.
  if (served == nullptr || req.getMethod() == Poco::Net::HTTPRequest::HTTP_HEAD) {
    SendReply(resp, status, content_type, body);
    return;
  }
  resp.setStatusAndReason(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
  if (!content_type.empty()) resp.setContentType(content_type);
  resp.setContentLength64(static_cast<Poco::Int64>(body.size()));
  std::ostream& head = resp.send();
  // The head must leave the stream's buffer before the direct writes, or it would land behind the
  // body's first bytes.
  head.flush();
  if (!head) throw Poco::IOException("reply head not sent");
  Poco::Net::StreamSocket& connection = served->socket();
  while (!body.empty()) {
    // sendBytes takes an int, so a piece is at most 1 GiB: a 3 GiB body needs at least three
    // calls. A call may also send less than asked, and the next starts where it stopped.
    const int piece = static_cast<int>(std::min<std::size_t>(body.size(), std::size_t{1} << 30));
    const int sent = connection.sendBytes(body.data(), piece);
    if (sent <= 0) throw Poco::IOException("reply body not sent");
    body.remove_prefix(static_cast<std::size_t>(sent));
  }
}

}  // namespace quorvel::http
