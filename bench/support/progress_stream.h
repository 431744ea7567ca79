#pragma once
// One progress stream of the local API, as the benchmarks drive it: the request message sent,
// frames read until the one whose status is "complete", which is returned. Throws when the
// stream ends first.
#include <stdexcept>
#include <string>

#include <Poco/Buffer.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/WebSocket.h>

namespace quorvel::bench {

inline std::string StreamUntilComplete(int port, const std::string& path, const std::string& message) {
  Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port));
  Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, path, Poco::Net::HTTPMessage::HTTP_1_1);
  Poco::Net::HTTPResponse response;
  Poco::Net::WebSocket ws(session, request, response);
  ws.setReceiveTimeout(Poco::Timespan(600, 0));
  ws.sendFrame(message.data(), static_cast<int>(message.size()));
  for (;;) {
    Poco::Buffer<char> frame(0);
    int flags = 0;
    if (ws.receiveFrame(frame, flags) <= 0) throw std::runtime_error(path + ": the stream ended without its last frame");
    std::string text(frame.begin(), frame.size());
    if (text.find("\"complete\"") != std::string::npos) return text;
  }
}

}  // namespace quorvel::bench
