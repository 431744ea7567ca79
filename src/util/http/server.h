#pragma once
// An HTTP server on Poco's request machinery with its own thread pool, sized by the caller:
// Poco's defaults (16 threads, 64 queued connections) drop connections under load. Unless told
// otherwise it serves only clients of its own account. Slow clients cannot hold it: a connection
// reaches a worker thread only once its request head has arrived whole (arrivals.h), within a
// total deadline, and its body must follow within a deadline scaled to its length. After a reply
// the worker waits a millisecond for the connection's next head and serves it too when it comes
// whole, as long as no other connection waits for a worker; else the connection goes back to
// wait apart from the workers.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/ServerSocket.h>

namespace quorvel::http {

struct ServerSizes {
  int min_threads = 2;  // kept in the pool while idle
  int max_threads = 16;
  int max_queued = 64;  // accepted connections waiting for a thread
  // Unset: Poco's defaults (pool threads idle 60 s, server threads 10 s; requests 60 s; idle
  // kept-alive connections 15 s).
  std::optional<int> thread_idle_seconds;   // both the pool's and the server's
  std::optional<int> request_timeout_seconds;
  std::optional<int> keep_alive_seconds;
  // The request line and headers must arrive within head_timeout of the accept (or of the first
  // byte of a kept-alive connection's next request), a body within body_base_timeout plus its
  // length at body_min_bytes_per_second. At most max_waiting connections wait for a request,
  // kept-alive ones included; beyond, the one waiting longest is closed.
  std::chrono::milliseconds head_timeout{5000};
  std::chrono::milliseconds body_base_timeout{10000};
  std::size_t body_min_bytes_per_second = 256 << 10;
  std::size_t max_waiting = 512;
};

// Who may connect.
enum class Clients {
  // Loopback servers: only clients whose socket belongs to the account the server runs as
  // (geteuid() when the server is made) or to root; see same_user_filter.h.
  kSameUser,
  // Servers for other machines, which check their own permits.
  kAny,
};

class Server {
 public:
  // Serves the routes on socket with kept-alive connections; not accepting yet. pool_name names
  // the threads.
  Server(const std::string& pool_name, Poco::Net::ServerSocket socket,
         Poco::Net::HTTPRequestHandlerFactory::Ptr routes, const ServerSizes& sizes,
         Clients clients = Clients::kSameUser);
  // Stops accepting and waits for the connections in progress.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  void Start();
  // Stops accepting and aborts the connections in progress.
  void StopAll();

 private:
  class Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace quorvel::http
