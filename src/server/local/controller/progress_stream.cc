/*
 * Upgrades an HTTP request to a WebSocket, runs a route over it and closes the connection when the
 * route returns or throws. The route reads its request as one message, joined from fragments, and
 * then sends each result as a text frame. Pongs and results go through the same locked write, so
 * they cannot interleave.
 */
#include "server/local/controller/progress_stream.h"

#include <exception>
#include <mutex>

#include <Poco/Buffer.h>
#include <Poco/Exception.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/WebSocket.h>

#include "util/http/exchange.h"

namespace quorvel::server::local::controller {
namespace {

using Poco::Net::WebSocket;

class WebSocketStream final : public ProgressStream {
 public:
  explicit WebSocketStream(WebSocket& ws) : ws_(ws) {}

  Expected<std::string> ReadRequest() override {
    std::string message;
    try {
      ws_.setReceiveTimeout(Poco::Timespan(kRequestMessageTimeout.count(), 0));
      ws_.setMaxPayloadSize(static_cast<int>(kMaxRequestMessageBytes));
      for (;;) {
        // receiveFrame appends to the buffer it is given, so each round needs an empty one.
        Poco::Buffer<char> frame(0);
        int flags = 0;
        const int n = ws_.receiveFrame(frame, flags);
        const int op = flags & WebSocket::FRAME_OP_BITMASK;
        // An empty data frame still has flags set, so it is not mistaken for a closed connection.
        if (n == 0 && flags == 0) return std::string();  // closed
        if (op == WebSocket::FRAME_OP_CLOSE) return std::string();
        if (op == WebSocket::FRAME_OP_PING) {
          // A pong has to return the payload of its ping.
          Send(frame.begin(), frame.size(), static_cast<int>(WebSocket::FRAME_FLAG_FIN) | WebSocket::FRAME_OP_PONG);
          continue;
        }
        if (op == WebSocket::FRAME_OP_PONG) continue;
        message.append(frame.begin(), frame.size());
        // The payload limit set above holds for a single frame; this one holds for the sum of the
        // fragments.
        if (message.size() > kMaxRequestMessageBytes) return Fail(kRequestMessageTooLarge);
        // Control frames carry this flag too. They are handled above, so a ping between two
        // fragments does not end the message early.
        if (flags & WebSocket::FRAME_FLAG_FIN) return message;
      }
    } catch (const Poco::Net::WebSocketException& e) {
      if (e.code() == WebSocket::WS_ERR_PAYLOAD_TOO_BIG) return Fail(kRequestMessageTooLarge);
      return std::string();
    } catch (const Poco::Exception&) {
      return std::string();  // a time-out or a broken connection: an empty request
    }
  }

  bool Send(const Result& frame) override {
    const std::string text = EncodeFull(frame);
    return Send(text.data(), text.size(), WebSocket::FRAME_TEXT);
  }

 private:
  bool Send(const char* data, std::size_t size, int flags) {
    std::lock_guard lock(mu_);
    // After one failed write the connection is gone or its client reads no more; later frames
    // fail at once instead of waiting out the time-out each.
    if (broken_) return false;
    try {
      ws_.setSendTimeout(Poco::Timespan(kFrameSendTimeout.count(), 0));
      ws_.sendFrame(data, static_cast<int>(size), flags);
      return true;
    } catch (const Poco::Exception&) {
      broken_ = true;
      return false;
    }
  }

  WebSocket& ws_;
  std::mutex mu_;  // one write at a time; guards broken_
  bool broken_ = false;
};

}  // namespace

void ServeProgress(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& resp, const ProgressRoute& route) {
  std::optional<WebSocket> ws;
  try {
    ws.emplace(req, resp);
  } catch (const Poco::Net::WebSocketException& e) {
    // A plain 400 is possible only while the failed handshake has sent no response yet.
    if (!resp.sent()) {
      resp.setKeepAlive(false);
      http::SendReply(resp, 400, "text/plain", e.message());
    }
    return;
  }
  // Dropped without a close message on every way out.
  struct Drop {
    WebSocket& ws;
    ~Drop() {
      // An exception leaving this destructor would terminate the program.
      try {
        ws.close();
      } catch (...) {
      }
    }
  } drop{*ws};
  WebSocketStream stream(*ws);
  route(stream);
}

}  // namespace quorvel::server::local::controller
