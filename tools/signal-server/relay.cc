/*
 * Passes signalling messages between WebSocket clients that have registered. Serve reads one
 * connection's frames in a loop on that connection's thread, and OnFrame sorts them into
 * registering, forwarding and answering. Forward notes the asker under a fresh relay number, and
 * Answer uses that number to find the way back. Connections share the peer and request maps under
 * one mutex, which is released before a frame is sent so that a slow receiver does not block the
 * bookkeeping.
 */
#include "relay.h"

#include <cstdint>
#include <map>
#include <mutex>

#include <Poco/Buffer.h>
#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/WebSocket.h>

#include "bean/signal_message.h"
#include "util/common/rand_string.h"
#include "util/fields/json.h"
#include "util/http/listener.h"
#include "util/http/server.h"

namespace quorvel::signal_server {
namespace {

using Poco::Net::WebSocket;

// 4 MiB. A larger frame makes receiveFrame throw, which ends that connection's loop in Serve.
constexpr int kMaxFrameBytes = 4 << 20;
// Relayed requests whose answer never came are forgotten beyond this many.
constexpr std::size_t kMaxRelayed = 100000;

struct Peer {
  explicit Peer(WebSocket& s) : ws(s) {}
  WebSocket& ws;
  std::mutex write_mu;  // one frame at a time
  std::string machine_id;

  void Send(const bean::SignalMessage& m) {
    std::string text = fields::DumpJson(fields::ToJson(m));
    std::lock_guard lk(write_mu);
    // A failed write is dropped because the caller may be serving another connection: an exception
    // from here would end that caller's loop, not the broken one.
    try {
      ws.sendFrame(text.data(), static_cast<int>(text.size()), WebSocket::FRAME_TEXT);
    } catch (const Poco::Exception&) {
    }
  }
};

std::string CommonResJson(int status, const std::string& err) {
  return fields::DumpJson(fields::ToJson(bean::CommonRes{err, status}));
}

}  // namespace

class SignalRelay::Parts {
 public:
  std::unique_ptr<http::Server> server;
  int port = 0;

  void Serve(WebSocket& ws) {
    auto peer = std::make_shared<Peer>(ws);
    // Zero means no receive timeout: a registered machine may sit silent for as long as nobody
    // asks for it.
    ws.setReceiveTimeout(Poco::Timespan(0));
    ws.setMaxPayloadSize(kMaxFrameBytes);
    for (;;) {
      // Poco appends each payload to the buffer, so one kept across rounds would still hold the
      // earlier frames.
      Poco::Buffer<char> buffer(0);
      int flags = 0;
      int n = 0;
      try {
        n = ws.receiveFrame(buffer, flags);
      } catch (const Poco::Exception&) {
        break;
      }
      const int op = flags & WebSocket::FRAME_OP_BITMASK;
      // Zero for both length and flags is how Poco reports a connection closed by the other end.
      // An empty text frame also has length 0, but its flags are set, so it does not end the loop.
      if ((n == 0 && flags == 0) || op == WebSocket::FRAME_OP_CLOSE) break;
      if (op == WebSocket::FRAME_OP_PING) continue;
      OnFrame(peer, std::string(buffer.begin(), static_cast<std::size_t>(n)));
    }
    Forget(peer);
  }

 private:
  struct Relayed {
    std::weak_ptr<Peer> sender;
    std::uint64_t sender_id;
    std::string addressee;
  };

  // A message that matches none of the three branches is ignored without a reply. Responses are
  // matched by type alone, whatever their Cmd.
  void OnFrame(const std::shared_ptr<Peer>& peer, const std::string& text) {
    auto m = fields::ParseJson<bean::SignalMessage>(text);
    if (m.Type == bean::kSignalTypeRequest && m.Cmd == bean::kSignalCmdRegister) {
      std::string id;
      {
        std::lock_guard lk(mu_);
        // Registering twice on one connection gives the same id again, so requests already
        // addressed to it keep arriving.
        if (peer->machine_id.empty()) {
          peer->machine_id = common::RandString(16);
          peers_[peer->machine_id] = peer;
        }
        id = peer->machine_id;
      }
      peer->Send({m.Id, fields::DumpJson(fields::ToJson(bean::RegistRes{id})), bean::kSignalTypeResponse,
                  bean::kSignalCmdRegister, ""});
    } else if (m.Type == bean::kSignalTypeRequest && m.Cmd == bean::kSignalCmdForward) {
      Forward(peer, m);
    } else if (m.Type == bean::kSignalTypeResponse) {
      Answer(peer, m);
    }
  }

  void Forward(const std::shared_ptr<Peer>& sender, const bean::SignalMessage& m) {
    std::shared_ptr<Peer> target;
    std::uint64_t relay_id = 0;
    std::string from;
    {
      std::lock_guard lk(mu_);
      // An empty id means the sender has not registered. It then gets no target even if the
      // machine it names is online, since the addressee would have no id to see as the origin.
      from = sender->machine_id;
      auto it = peers_.find(m.MachineId);
      if (!from.empty() && it != peers_.end()) target = it->second.lock();
      if (target) {
        // Relay numbers only grow and the map is sorted by them, so begin() is the oldest request.
        // With 100000 waiting, the next one pushes it out, and a late answer to it finds no entry
        // in Answer and is dropped.
        if (relayed_.size() >= kMaxRelayed) relayed_.erase(relayed_.begin());
        // Senders choose their own numbers and may pick equal ones, so each request gets a relay
        // number. The first request, sent with Id 7, reaches its addressee as 1000001; the answer
        // to 1000001 goes back as 7.
        relay_id = ++next_id_;
        relayed_[relay_id] = Relayed{sender, m.Id, m.MachineId};
      }
    }
    if (!target) {
      // The sender is answered at once under its own number, in the shape of a normal reply, so it
      // need not wait for a machine that cannot answer.
      sender->Send({m.Id, CommonResJson(bean::kCommonStatusFailure, from.empty() ? "not registered" : "machine not online"),
                    bean::kSignalTypeResponse, bean::kSignalCmdForward, m.MachineId});
      return;
    }
    target->Send({relay_id, m.Content, bean::kSignalTypeRequest, bean::kSignalCmdForward, from});
  }

  void Answer(const std::shared_ptr<Peer>& answerer, const bean::SignalMessage& m) {
    std::shared_ptr<Peer> sender;
    std::uint64_t sender_id = 0;
    {
      std::lock_guard lk(mu_);
      auto it = relayed_.find(m.Id);
      // Only the addressee of a relayed request may answer it.
      if (it == relayed_.end() || it->second.addressee != answerer->machine_id) return;
      sender = it->second.sender.lock();
      sender_id = it->second.sender_id;
      // Erased even when the sender has gone, so a request is answered at most once: a second
      // response with the same number finds nothing.
      relayed_.erase(it);
    }
    if (sender)
      sender->Send({sender_id, m.Content, bean::kSignalTypeResponse, bean::kSignalCmdForward, answerer->machine_id});
  }

  void Forget(const std::shared_ptr<Peer>& peer) {
    std::lock_guard lk(mu_);
    if (!peer->machine_id.empty()) {
      auto it = peers_.find(peer->machine_id);
      // The entry goes only if it still leads to this peer, so an id that has come to name another
      // connection stays reachable. Requests still waiting in relayed_ are left there; if this
      // peer sent them, the weak pointer yields null once it is destroyed.
      if (it != peers_.end() && it->second.lock() == peer) peers_.erase(it);
    }
  }

  std::mutex mu_;  // guards peers_, relayed_, next_id_ and each peer's machine_id
  std::map<std::string, std::weak_ptr<Peer>> peers_;
  std::map<std::uint64_t, Relayed> relayed_;
  std::uint64_t next_id_ = 1000000;
};

namespace {

class RtcHandler final : public Poco::Net::HTTPRequestHandler {
 public:
  explicit RtcHandler(SignalRelay::Parts& parts) : parts_(parts) {}
  void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override {
    try {
      // The constructor performs the handshake and throws when the request is no WebSocket
      // upgrade. Serve then keeps this thread until the connection ends.
      WebSocket ws(request, response);
      parts_.Serve(ws);
    } catch (const Poco::Exception&) {
      // After a completed handshake the upgrade response has already been sent, and a second HTTP
      // response would land inside the WebSocket stream.
      if (!response.sent()) {
        response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_BAD_REQUEST);
        response.setContentLength(0);
        response.send();
      }
    }
  }

 private:
  SignalRelay::Parts& parts_;
};

class NotFound final : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& response) override {
    response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_NOT_FOUND);
    response.setContentLength(0);
    response.send();
  }
};

class Routes final : public Poco::Net::HTTPRequestHandlerFactory {
 public:
  explicit Routes(SignalRelay::Parts& parts) : parts_(parts) {}
  // The server deletes the returned handler. The URI is compared whole, so "/rtc?x=1" gets 404.
  Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest& request) override {
    if (request.getURI() == "/rtc") return new RtcHandler(parts_);
    return new NotFound();
  }

 private:
  SignalRelay::Parts& parts_;
};

// Port 0: the kernel picks a free port (tests run many relays side by side).
Expected<http::Listener> ListenOnAnyPort(const std::string& addr) {
  try {
    http::Listener listener;
    listener.socket.bind(Poco::Net::SocketAddress(addr, 0), /*reuseAddress=*/true, /*reusePort=*/false);
    listener.socket.listen(http::kDefaultBacklog);
    // The socket knows its real port only after bind; before that there is just the 0 that was
    // asked for.
    listener.port = listener.socket.address().port();
    return listener;
  } catch (const Poco::Exception& e) {
    return Fail("listen tcp " + addr + ":0: " + e.displayText());
  }
}

}  // namespace

SignalRelay::SignalRelay(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

SignalRelay::~SignalRelay() {
  if (!parts_->server) return;
  parts_->server->StopAll();
  // The server waits for the connections it aborted, whose last step forgets their peer: it must
  // end before the peer maps that are destroyed with the other parts.
  parts_->server.reset();
}

int SignalRelay::Port() const { return parts_->port; }

Expected<std::unique_ptr<SignalRelay>> SignalRelay::Start(const std::string& addr, int port) {
  auto listener = port == 0 ? ListenOnAnyPort(addr) : http::ListenOn(addr, port);
  if (!listener) return tl::unexpected(listener.error());
  auto parts = std::make_unique<Parts>();
  parts->port = listener->port;
  http::ServerSizes sizes;
  sizes.max_threads = 256;  // one per connected machine
  sizes.max_queued = 256;
  // Routes keeps a reference to the Parts object itself, which stays at its address when the
  // owning pointer moves into SignalRelay below.
  parts->server = std::make_unique<http::Server>("signal-relay", std::move(listener->socket),
                                                 new Routes(*parts), sizes, http::Clients::kAny);
  parts->server->Start();
  return std::unique_ptr<SignalRelay>(new SignalRelay(std::move(parts)));
}

}  // namespace quorvel::signal_server
