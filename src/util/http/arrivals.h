#pragma once
// The accepting side of a server: one thread accepts connections and waits, for all of them at
// once, until each has sent its whole request head, and only then hands it to the workers. A
// client that sends its head slowly, or nothing, thus holds a file descriptor and at most a few
// KiB here, never a worker thread; and it is closed when its head has not arrived within the
// head deadline. Kept-alive connections between requests wait here too, up to the keep-alive
// time; beyond max_waiting connections the oldest waiting one is closed.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

#include "util/http/deadline_socket.h"

namespace quorvel::http {

struct ArrivalLimits {
  // From the accept, or from the first byte of a kept-alive connection's next request, to the
  // end of the request head.
  std::chrono::milliseconds head{5000};
  // How long a kept-alive connection may wait for its next request.
  std::chrono::milliseconds keep_alive{15000};
  std::size_t max_waiting = 512;
  // A longer head is refused with 431.
  std::size_t max_head_bytes = 64 << 10;
};

class Arrivals {
 public:
  // Whether to serve a freshly accepted connection; empty: every one.
  using Filter = std::function<bool(const Poco::Net::StreamSocket&)>;
  // Takes a connection whose head has arrived (held by its DeadlineSocketImpl, whose deadline
  // is the head's). Runs on the arrivals thread, so it must not block.
  using Ready = std::function<void(Poco::Net::StreamSocket)>;
  // Called on the arrivals thread at least every 100 ms.
  using Tick = std::function<void()>;

  Arrivals(std::string thread_name, Poco::Net::ServerSocket listener, const ArrivalLimits& limits, Filter filter,
           Ready ready, Tick tick);
  // Stops.
  ~Arrivals();
  Arrivals(const Arrivals&) = delete;
  Arrivals& operator=(const Arrivals&) = delete;

  void Start();
  // Stops accepting, closes the listener and every waiting connection; connections given back
  // later are closed. Waits for the thread.
  void Stop();

  // A kept-alive connection back from its request, whose socket is a DeadlineSocketImpl.
  // replied: when its last reply ended; its keep-alive time counts from there, and it has
  // waited since then when the longest waiting are closed. head_began: when the first byte of
  // its next request came, if one has (its head deadline counts from there).
  void WaitForNext(Poco::Net::StreamSocket socket, SteadyTime replied,
                   std::optional<SteadyTime> head_began = std::nullopt);

 private:
  // Since when a connection has waited, then the order it came in: the key of by_age_.
  using Age = std::pair<SteadyTime, std::uint64_t>;

  struct Waiting {
    Poco::Net::StreamSocket socket;
    DeadlineSocketImpl* impl = nullptr;  // owned by socket
    SteadyTime deadline;
    Age age;
    bool idle = false;     // kept alive, no byte of the next request yet
    std::size_t held = 0;  // bytes of the head so far
  };

  struct GivenBack {
    Poco::Net::StreamSocket socket;
    SteadyTime replied;
    std::optional<SteadyTime> head_began;
  };

  void Run();
  void AcceptAll();
  // since: the accept, or the end of a kept-alive connection's last reply.
  void Track(Poco::Net::StreamSocket socket, bool kept_alive, SteadyTime since,
             std::optional<SteadyTime> head_began = std::nullopt);
  void ReadFrom(int fd);
  void Hand(int fd);
  // Closes a waiting connection; sends reply (a whole HTTP reply) first when not empty.
  void Close(int fd, const char* reply = nullptr);
  void CloseLate(SteadyTime now);
  void PauseAccepting(bool pause);

  const std::string thread_name_;
  Poco::Net::ServerSocket listener_;
  const ArrivalLimits limits_;
  const Filter filter_;
  const Ready ready_;
  const Tick tick_;
  int epoll_fd_ = -1;
  int wake_fd_ = -1;

  std::mutex mu_;  // guards given_back_, stopped_ and thread_
  std::vector<GivenBack> given_back_;
  bool stopped_ = false;
  std::thread thread_;

  // Only the arrivals thread touches these.
  std::unordered_map<int, Waiting> waiting_;  // by fd
  std::map<Age, int> by_age_;                 // fd by age, the longest waiting first
  std::uint64_t next_age_ = 0;
  bool accept_paused_ = false;
  SteadyTime accept_resumes_{};
};

}  // namespace quorvel::http
