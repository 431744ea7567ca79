#pragma once
// A small HTTP client for the tests: one request on a fresh connection to 127.0.0.1, or several
// on one kept-alive session.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/StreamCopier.h>

namespace quorvel::testing {

struct Reply {
  int status = 0;
  std::string content_type;
  std::string body;
};

struct Call {
  std::string method = "POST";
  std::string uri;
  std::string body;
  // A "Host" or "Content-Type" here replaces the default (application/json for a body).
  std::vector<std::pair<std::string, std::string>> headers;
  bool chunked = false;
};

inline Reply Send(Poco::Net::HTTPClientSession& session, const Call& call) {
  Poco::Net::HTTPRequest request(call.method, call.uri, Poco::Net::HTTPMessage::HTTP_1_1);
  request.setHost(session.getHost(), session.getPort());
  // As every client of ours sends: the helper programs refuse bodies of any other type.
  if (call.chunked || !call.body.empty()) request.setContentType("application/json");
  for (const auto& [name, value] : call.headers) request.set(name, value);
  if (call.chunked) {
    request.setChunkedTransferEncoding(true);
  } else if (call.method == "POST" || !call.body.empty()) {
    request.setContentLength64(static_cast<Poco::Int64>(call.body.size()));
  }
  session.sendRequest(request) << call.body;
  Poco::Net::HTTPResponse response;
  std::istream& in = session.receiveResponse(response);
  Reply reply;
  reply.status = response.getStatus();
  reply.content_type = response.getContentType();
  Poco::StreamCopier::copyToString(in, reply.body);
  return reply;
}

inline Reply Send(int port, const Call& call) {
  Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port));
  session.setTimeout(Poco::Timespan(60, 0));
  return Send(session, call);
}

// One request to host:port from the local address `source` (127.0.0.2 acts as another machine).
inline Reply SendFrom(const std::string& source, const std::string& host, int port, Call call) {
  Poco::Net::StreamSocket socket(Poco::Net::SocketAddress::IPv4);
  socket.impl()->bind(Poco::Net::SocketAddress(source, 0), false);
  socket.connect(Poco::Net::SocketAddress(host, static_cast<Poco::UInt16>(port)), Poco::Timespan(10, 0));
  Poco::Net::HTTPClientSession session(socket);
  session.setTimeout(Poco::Timespan(60, 0));
  call.headers.insert(call.headers.begin(), {"Host", host + ":" + std::to_string(port)});
  return Send(session, call);
}

inline Reply Post(int port, const std::string& uri, const std::string& body = "") {
  return Send(port, Call{"POST", uri, body, {}, false});
}

}  // namespace quorvel::testing
