#pragma once
// A WebSocket client for the progress streams: opens the route, sends one request message and
// collects every frame until the server drops the connection.
#include <optional>
#include <string>
#include <vector>

#include <Poco/Buffer.h>
#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/WebSocket.h>

namespace quorvel::server::local::testing {

struct StreamOutcome {
  int status = 0;                   // 101 when upgraded, else the refusal's status
  std::vector<std::string> frames;  // the text messages, in order
};

struct StreamCall {
  std::string path;
  std::string message;                   // the request, sent as one text message
  std::optional<std::string> origin;     // none: no Origin header
  bool close_after_sending = false;      // go away without reading a frame
};

// The text of a frame of the copy, move and delete batches.
inline std::string BatchFrame(const char* status, int percent, const std::string& fail_ids = "[]") {
  return R"({"data":{"percent":)" + std::to_string(percent) + R"(,"message":"","fail_ids":)" + fail_ids +
         R"(},"meta":{"status":")" + status + R"(","code":"","total":"","name":")" + status + R"(","message":")" +
         status + R"("}})";
}

inline StreamOutcome RunStream(int port, const StreamCall& call) {
  Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port));
  session.setTimeout(Poco::Timespan(60, 0));
  Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, call.path, Poco::Net::HTTPMessage::HTTP_1_1);
  if (call.origin) request.set("Origin", *call.origin);
  Poco::Net::HTTPResponse response;
  StreamOutcome out;
  try {
    Poco::Net::WebSocket ws(session, request, response);
    out.status = response.getStatus();
    // Generous: a frame may follow slow work (text recognition under the sanitizers on a busy
    // machine); the test's own time-out still ends a stream that never finishes.
    ws.setReceiveTimeout(Poco::Timespan(240, 0));
    ws.sendFrame(call.message.data(), static_cast<int>(call.message.size()), Poco::Net::WebSocket::FRAME_TEXT);
    if (call.close_after_sending) {
      ws.close();
      return out;
    }
    for (;;) {
      Poco::Buffer<char> frame(0);
      int flags = 0;
      if (ws.receiveFrame(frame, flags) <= 0 && frame.size() == 0) break;
      out.frames.emplace_back(frame.begin(), frame.size());
    }
  } catch (const Poco::Net::WebSocketException&) {
    if (out.status == 0) out.status = response.getStatus();
  } catch (const Poco::Exception&) {
    // the server dropped the connection after its last frame
  }
  return out;
}

}  // namespace quorvel::server::local::testing
