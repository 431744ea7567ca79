/*
 * Keeps a WebSocket to the signalling server, with a reader thread for incoming frames and sends
 * made on the callers' threads. StartConnect ends the previous reader, dials, publishes the socket
 * in ws_ and starts Read, which feeds the handler until an error or a close sets kEnded. Sends and
 * shutdowns take l_, while the reader uses its own shared_ptr without a lock, so a blocked read
 * does not hold up a send.
 */
#include "server/p2p/signal/signal_connect.h"

#include <Poco/Buffer.h>
#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/URI.h>

#include "server/p2p/signal/messages.h"
#include "server/p2p/signal/proxy_env.h"
#include "util/common/spawn.h"
#include "util/log/log.h"

namespace quorvel::p2p::signal {
namespace {

constexpr int kHandshakeSeconds = 45;
// Frames carry session descriptions and candidates: a few KiB. The cap keeps a hostile server
// from making this process allocate without bound.
constexpr int kMaxFrameBytes = 4 << 20;

Expected<std::shared_ptr<Poco::Net::WebSocket>> Dial(const std::string& url) {
  Poco::URI uri;
  try {
    uri = Poco::URI(url);
  } catch (const Poco::Exception&) {
    return Fail(msg::kMalformedUrl);
  }
  // Tested ahead of the general scheme check, so that wss gets its own message and not the one for
  // a malformed address.
  if (uri.getScheme() == "wss") return Fail(msg::kTlsUnsupported);
  if (uri.getScheme() != "ws" || uri.getHost().empty()) return Fail(msg::kMalformedUrl);
  try {
    Poco::Net::HTTPClientSession session(uri.getHost(), uri.getPort());
    session.setTimeout(Poco::Timespan(kHandshakeSeconds, 0));
    if (auto proxy = ProxyFromEnvironment(uri.getScheme(), uri.getHost())) session.setProxy(proxy->host, proxy->port);
    std::string target = uri.getPathAndQuery();
    // An address without a path gives an empty target, but the HTTP request line needs at least
    // "/".
    if (target.empty()) target = "/";
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, target, Poco::Net::HTTPMessage::HTTP_1_1);
    Poco::Net::HTTPResponse response;
    // The constructor performs the upgrade handshake and throws if it fails; on success the socket
    // outlives the local session.
    auto ws = std::make_shared<Poco::Net::WebSocket>(session, request, response);
    ws->setReceiveTimeout(Poco::Timespan(0));  // the reader waits as long as the server is silent
    ws->setMaxPayloadSize(kMaxFrameBytes);
    return ws;
  } catch (const Poco::Exception& e) {
    return Fail(e.displayText());
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

}  // namespace

SignalConnect::SignalConnect(std::string url, abstract::MessageHandler& handler)
    : url_(std::move(url)), handler_(handler) {}

SignalConnect::~SignalConnect() { EndReader(); }

// Must not run on the reader thread, which would then join itself. Without a socket or a reader it
// does nothing, so repeated calls are fine.
void SignalConnect::EndReader() {
  std::lock_guard rl(reader_mu_);
  {
    std::lock_guard lk(l_);
    // Shutting the socket down (never closing it under the reader) ends the reader's read.
    if (ws_) {
      try {
        static_cast<Poco::Net::StreamSocket&>(*ws_).shutdown();
      } catch (const Poco::Exception&) {
      }
    }
  }
  // l_ is released before the join: the reader may be waiting in the handler for a mutex that a
  // sender holds while it waits for l_, and a join under l_ would then never end.
  if (reader_.joinable()) reader_.join();
}

Expected<void> SignalConnect::StartConnect() {
  LOGD("connectToSingnalServer start", url_);
  // The old reader is joined first, since its closing kEnded could otherwise overwrite the
  // kConnected set below.
  EndReader();
  auto ws = Dial(url_);
  if (!ws) return tl::unexpected(ws.error());
  std::lock_guard rl(reader_mu_);
  {
    std::lock_guard lk(l_);
    ws_ = *ws;
  }
  // Set before the reader starts, so that a reader failing at once leaves kEnded as the final
  // state.
  connected_.store(kConnected);
  reader_ = Spawn("signal-reader", [this, conn = *ws](std::stop_token) { Read(conn); });
  return {};
}

void SignalConnect::Read(std::shared_ptr<Poco::Net::WebSocket> ws) {
  for (;;) {
    std::string error;
    try {
      // A new buffer for each frame, because receiveFrame appends to what the buffer already
      // holds.
      Poco::Buffer<char> buffer(0);
      int flags = 0;
      int n = ws->receiveFrame(buffer, flags);
      // Zero bytes with zero flags means the peer has closed; an empty frame has nonzero flags and
      // is passed on.
      if (n == 0 && flags == 0) {
        error = "connection closed";
      } else if ((flags & Poco::Net::WebSocket::FRAME_OP_BITMASK) == Poco::Net::WebSocket::FRAME_OP_CLOSE) {
        error = "close frame received";
      } else {
        (void)handler_.HandleMessage(std::string_view(buffer.begin(), static_cast<std::size_t>(n)));
        // A message the handler rejects does not end the reading.
        continue;
      }
    } catch (const Poco::Exception& e) {
      error = e.displayText();
    } catch (const std::exception& e) {
      error = e.what();
    }
    connected_.store(kEnded);
    LOGD("RecieveMessageErr:", error);
    return;
  }
}

Expected<void> SignalConnect::SendMessage(const std::string& text) {
  std::lock_guard lk(l_);
  // ws_ is empty only before the first successful dial; after a lost connection it is still set,
  // and the error comes from sendFrame.
  if (!ws_) return Fail(msg::kNotConnected);
  try {
    ws_->sendFrame(text.data(), static_cast<int>(text.size()), Poco::Net::WebSocket::FRAME_TEXT);
    return {};
  } catch (const Poco::Exception& e) {
    return Fail(e.displayText());
  }
}

Expected<void> SignalConnect::StopConnect() {
  LOGD("StopConnect:");
  std::lock_guard lk(l_);
  if (!ws_) return {};
  Expected<void> result;
  try {
    ws_->shutdown(Poco::Net::WebSocket::WS_NORMAL_CLOSE);
  } catch (const Poco::Exception& e) {
    result = Fail(e.displayText());
  }
  // Done even if the close frame could not be sent, as this wakes the reader. Only the close
  // frame's error is returned.
  try {
    static_cast<Poco::Net::StreamSocket&>(*ws_).shutdown();
  } catch (const Poco::Exception&) {
  }
  return result;
}

}  // namespace quorvel::p2p::signal
