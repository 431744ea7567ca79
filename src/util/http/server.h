#pragma once
// A Poco HTTP server with its own thread pool, sized by the caller: Poco's defaults (16 threads,
// 64 queued connections) drop connections under load. Unless told otherwise it serves only
// clients of its own account.
#include <memory>
#include <optional>
#include <string>

#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/ServerSocket.h>

namespace Poco {
class ThreadPool;
namespace Net {
class HTTPServer;
}
}  // namespace Poco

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
  std::unique_ptr<Poco::ThreadPool> pool_;  // outlives the server, which runs on it
  std::unique_ptr<Poco::Net::HTTPServer> server_;
};

}  // namespace quorvel::http
