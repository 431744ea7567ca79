#pragma once
// Which requests a loopback server takes at all, judged by their headers alone. Listening on
// 127.0.0.1 does not keep web pages out: a page whose host name is re-pointed at 127.0.0.1 sends
// its own name as Host, and a page can post to any port from its own origin. Requests whose
// framing or addressing two servers could read two ways are refused too.
#include <optional>
#include <string_view>

namespace Poco::Net {
class HTTPServerRequest;
class HTTPServerResponse;
}  // namespace Poco::Net

namespace quorvel::http {

struct Refusal {
  int status = 0;
  const char* message = "";  // from messages.h
};

// "127.0.0.1:<port>" or "localhost:<port>", letters in any case.
bool HostAllowed(std::string_view host, int port);

// Whether a Content-Type value names JSON: "application/json", in any case, parameters allowed.
bool IsJsonContentType(std::string_view content_type);

// Whether the request carries a body (a Content-Length above 0, or any Transfer-Encoding).
bool HasBody(const Poco::Net::HTTPServerRequest& req);

// 400 when Host, Origin, Content-Length or Transfer-Encoding comes twice, or Content-Length
// comes with Transfer-Encoding: which one counts depends on who reads the request.
std::optional<Refusal> CheckSingleHeaders(const Poco::Net::HTTPServerRequest& req);

// The checks of a helper program's server, which only scoutd calls: single headers as above;
// 403 for a Host other than this server's own (the port the connection came in on) and for any
// Origin (scoutd sends none); 415 for a body that is not JSON.
std::optional<Refusal> CheckHelperRequest(const Poco::Net::HTTPServerRequest& req);

// Answers a refused request with its status and message as plain text and closes the connection
// after it. The body is dropped unread, up to kDrainBytes, so that a client still sending it
// gets the reply.
void SendRefusal(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& resp, const Refusal& refusal);

}  // namespace quorvel::http
