#pragma once
// The local API's HTTP server on Poco: bound to 127.0.0.1 only, an explicit pool of threads and
// a queue for the connections that wait for one, time-outs on slow and idle connections.
//
// Every request goes through the same steps: the route is looked up; a Host that does not name
// this service, or a foreign Origin, is refused with 403; an unknown route, a method the path is
// not registered for and a route not wired yet get 404; a body over the cap gets 413; then the
// handler runs, and a handler aborted by an exception (a store failure above all) is answered
// with 500 and an empty body. Each request is logged on standard output.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/local/port_choice.h"
#include "server/local/route_table.h"
#include "util/base/error.h"

namespace quorvel::http {
class Server;
}

namespace quorvel::server::local {

// Request bodies are JSON records: setups and permit lists stay far below this.
inline constexpr std::size_t kMaxBodyBytes = 4 << 20;

struct ServerOptions {
  int first_port = kFirstPort;  // tests start the port sequence elsewhere
  int port_tries = kPortTries;
  std::size_t max_body_bytes = kMaxBodyBytes;
  // Origins allowed besides the service's own; asked only when a foreign origin arrives.
  std::function<std::vector<std::string>()> allowed_origins;  // empty: none
};

class LocalServer {
 public:
  // Binds the first free port of the sequence on 127.0.0.1; not serving yet.
  static Expected<std::unique_ptr<LocalServer>> Listen(RouteTable routes, ServerOptions options = {});
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  int Port() const { return port_; }

  // Starts accepting connections on the server's own threads.
  void Start();
  // Stops accepting, aborts the connections in progress and ends Wait. Idempotent.
  void Stop();
  // Blocks until Stop.
  void Wait();

  struct State;  // what the request handlers share; outlives every request

 private:
  LocalServer(Listener listener, RouteTable routes, ServerOptions options);

  int port_ = 0;
  std::shared_ptr<State> state_;
  std::unique_ptr<http::Server> server_;
  std::mutex mu_;
  std::condition_variable stopped_cv_;
  bool stopped_ = false;
};

}  // namespace quorvel::server::local
