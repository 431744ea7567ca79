#pragma once
// One JSON POST on a kept-alive session, as the desktop interface sends it: the reply's body,
// with its status in `response`.
#include <string>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>

namespace quorvel::bench {

inline std::string PostJson(Poco::Net::HTTPClientSession& session, const std::string& route, const std::string& body,
                            Poco::Net::HTTPResponse& response) {
  Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, route, Poco::Net::HTTPMessage::HTTP_1_1);
  request.setContentType("application/json");  // the helper services take JSON bodies only
  request.setContentLength64(static_cast<Poco::Int64>(body.size()));
  request.setKeepAlive(true);
  session.sendRequest(request) << body;
  std::string reply;
  Poco::StreamCopier::copyToString(session.receiveResponse(response), reply);
  return reply;
}

}  // namespace quorvel::bench
