/*
 * Holds connections on one epoll thread until a whole request head has arrived, then passes each
 * socket to the ready callback. Sockets come in from the listener or, after a reply, through
 * WaitForNext, which only queues them and wakes the thread. The mutex guards that queue, the stop
 * flag and the thread handle; the waiting connections and their age index belong to the thread
 * alone and must change together. Deadlines, a head size limit and a cap on the number waiting
 * bound what clients can hold.
 */
#include "util/http/arrivals.h"

#include <fcntl.h>
#include <pthread.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <Poco/Exception.h>

namespace quorvel::http {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The longest single wait, so ticks and a paused listener are attended to even without traffic.
constexpr milliseconds kTickEvery{100};
// Keeps a burst of new clients from starving those already waiting. The listener is
// level-triggered, so what is left is reported again in the next round.
constexpr int kAcceptsPerWake = 64;
constexpr const char kTooLate[] =
    "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
constexpr const char kTooLong[] =
    "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

int FdOf(const Poco::Net::Socket& socket) { return socket.impl()->sockfd(); }

void Control(int epoll_fd, int op, int fd, std::uint32_t events) {
  epoll_event ev{};
  ev.events = events;
  ev.data.fd = fd;
  ::epoll_ctl(epoll_fd, op, fd, &ev);
}

}  // namespace

Arrivals::Arrivals(std::string thread_name, Poco::Net::ServerSocket listener, const ArrivalLimits& limits,
                   Filter filter, Ready ready, Tick tick)
    : thread_name_(std::move(thread_name)),
      listener_(std::move(listener)),
      limits_(limits),
      filter_(std::move(filter)),
      ready_(std::move(ready)),
      tick_(std::move(tick)) {
  epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // The destructor does not run when a constructor throws, so whichever descriptor was opened is
  // closed here.
  if (epoll_fd_ < 0 || wake_fd_ < 0) {
    const std::string why = std::strerror(errno);
    if (epoll_fd_ >= 0) ::close(epoll_fd_);
    if (wake_fd_ >= 0) ::close(wake_fd_);
    throw std::runtime_error("arrivals: " + why);
  }
}

Arrivals::~Arrivals() {
  // The thread must be gone before the descriptors it uses are closed.
  Stop();
  ::close(epoll_fd_);
  ::close(wake_fd_);
}

void Arrivals::Start() {
  std::lock_guard lk(mu_);
  // A second call does nothing, and a stopped object cannot be started again.
  if (stopped_ || thread_.joinable()) return;
  // Accepts never block: a client gone between the readiness and the accept leaves nothing.
  listener_.setBlocking(false);
  Control(epoll_fd_, EPOLL_CTL_ADD, FdOf(listener_), EPOLLIN);
  Control(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, EPOLLIN);
  thread_ = std::thread([this] { Run(); });
}

// Must not be called from the filter, ready or tick callbacks: they run on the thread that is
// joined here.
void Arrivals::Stop() {
  std::thread thread;
  {
    std::lock_guard lk(mu_);
    stopped_ = true;
    // Moved out so the join happens without the lock; Run takes it to see stopped_, and holding it
    // here would deadlock. A second call finds nothing to join.
    thread = std::move(thread_);
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
  if (thread.joinable()) thread.join();
  try {
    // Only after the join, as Run still uses the listener until then.
    listener_.close();
  } catch (...) {
  }
}

// May be called from other threads: it touches only the locked queue, and Run does the tracking.
void Arrivals::WaitForNext(Poco::Net::StreamSocket socket, SteadyTime replied, std::optional<SteadyTime> head_began) {
  {
    std::lock_guard lk(mu_);
    if (stopped_) return;  // the socket closes on return
    given_back_.push_back({std::move(socket), replied, head_began});
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

void Arrivals::Run() {
  ::pthread_setname_np(::pthread_self(), thread_name_.substr(0, 15).c_str());
  epoll_event events[64];
  for (;;) {
    auto now = steady_clock::now();
    milliseconds wait = kTickEvery;
    // Rounded up to whole milliseconds: 0.4 ms left becomes 1. Rounding down would give 0 and spin
    // until the deadline.
    for (const auto& [fd, w] : waiting_)
      wait = std::min(wait, std::chrono::ceil<milliseconds>(w.deadline - now));
    // A deadline already past gives a negative wait, which epoll_wait could take as waiting
    // forever, hence the floor of 0.
    const int n = ::epoll_wait(epoll_fd_, events, 64, static_cast<int>(std::max<long long>(wait.count(), 0)));
    for (int i = 0; i < n; ++i) {
      const int fd = events[i].data.fd;
      if (fd == wake_fd_) {
        std::uint64_t count = 0;
        // Resets the counter; otherwise the descriptor would stay readable and each wait would
        // return at once.
        [[maybe_unused]] const ssize_t r = ::read(wake_fd_, &count, sizeof count);
      } else if (fd == FdOf(listener_)) {
        AcceptAll();
      } else {
        ReadFrom(fd);
      }
    }
    // Taken out under the lock but tracked without it: Track may call ready_, which would deadlock
    // if it called WaitForNext with mu_ held.
    std::vector<GivenBack> given_back;
    {
      std::lock_guard lk(mu_);
      if (stopped_) break;
      given_back.swap(given_back_);
    }
    for (GivenBack& back : given_back) Track(std::move(back.socket), /*kept_alive=*/true, back.replied, back.head_began);
    now = steady_clock::now();
    CloseLate(now);
    if (accept_paused_ && now >= accept_resumes_) PauseAccepting(false);
    if (tick_) tick_();
  }
  while (!by_age_.empty()) Close(by_age_.begin()->second);
  // Sockets queued before the stop but never tracked are dropped here.
  std::lock_guard lk(mu_);
  given_back_.clear();
}

void Arrivals::AcceptAll() {
  const int listen_fd = FdOf(listener_);
  for (int i = 0; i < kAcceptsPerWake; ++i) {
    // The accepted socket itself is blocking, so the reads and refusals here pass MSG_DONTWAIT.
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // These concern one call or one client, so the next accept is still worth trying.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: the oldest waiting connection makes room, else try again shortly.
        if (!by_age_.empty()) {
          Close(by_age_.begin()->second);
          continue;
        }
        // A pending client keeps the listener readable, so without a pause the loop would spin on
        // the same failure.
        PauseAccepting(true);
      }
      return;
    }
    Poco::Net::StreamSocket socket(new DeadlineSocketImpl(fd));
    bool serve = true;
    if (filter_) {
      try {
        serve = filter_(socket);
      } catch (...) {
        // A filter that throws counts as a refusal, and the thread lives on.
        serve = false;
      }
    }
    if (!serve) continue;
    // A reply is written in several pieces (head, body): without this the body waits for the
    // client's delayed acknowledgement of the head, some 40 ms.
    try {
      socket.setNoDelay(true);
    } catch (const Poco::Exception&) {
    }
    Track(std::move(socket), /*kept_alive=*/false, steady_clock::now());
  }
}

// since is the accept time or the time of the last reply. It sets the connection's place in the
// eviction order and, while idle, its deadline.
void Arrivals::Track(Poco::Net::StreamSocket socket, bool kept_alive, SteadyTime since,
                     std::optional<SteadyTime> head_began) {
  auto* impl = dynamic_cast<DeadlineSocketImpl*>(socket.impl());
  const int fd = FdOf(socket);
  if (impl == nullptr || fd == POCO_INVALID_SOCKET) return;
  const auto now = steady_clock::now();
  const std::string held = impl->Held();
  // When the head has already begun, its time runs from then, so being given back does not grant a
  // fresh allowance.
  const SteadyTime head_deadline = head_began.value_or(now) + limits_.head;
  if (HeadEnd(held) != std::string_view::npos) {
    // A kept-alive client that sent its next request along with the last.
    impl->SetDeadline(head_deadline);
    ready_(std::move(socket));
    return;
  }
  if (held.size() > limits_.max_head_bytes) {
    ::send(fd, kTooLong, std::strlen(kTooLong), MSG_DONTWAIT | MSG_NOSIGNAL);
    return;  // the socket closes on return
  }
  Waiting w;
  w.socket = std::move(socket);
  w.impl = impl;
  // Idle means between requests with nothing received yet: the keep-alive limit applies. A new
  // connection is under the head limit from the start.
  w.idle = kept_alive && held.empty();
  w.deadline = w.idle ? since + limits_.keep_alive : head_deadline;
  // The counter breaks ties between equal times, keeping each key unique.
  w.age = {since, next_age_++};
  w.held = held.size();
  by_age_.emplace(w.age, fd);
  waiting_.emplace(fd, std::move(w));
  Control(epoll_fd_, EPOLL_CTL_ADD, fd, EPOLLIN);
  // A connection given back some time after its reply may have waited longer than others
  // already here: the longest waiting goes first, whichever it is.
  while (waiting_.size() > limits_.max_waiting) Close(by_age_.begin()->second);
}

void Arrivals::ReadFrom(int fd) {
  const auto it = waiting_.find(fd);
  // An earlier event of the same batch may have closed this connection.
  if (it == waiting_.end()) return;
  Waiting& w = it->second;
  char buf[4096];
  for (;;) {
    // Never blocks, even if the descriptor was closed and reused by an accept earlier in the
    // batch, so that the event was meant for its predecessor.
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      // Only the first byte sets the head deadline. Later bytes do not extend it, so a client
      // sending one byte at a time is still cut off.
      if (w.idle) {
        w.idle = false;
        w.deadline = steady_clock::now() + limits_.head;
      }
      w.impl->Append(std::string_view(buf, static_cast<std::size_t>(n)));
      w.held += static_cast<std::size_t>(n);
      // Tested before the size, so a complete head is handed over even if body bytes read with it
      // exceed the limit. Hand and Close both erase w, so it must not be used after either.
      if (HeadEnd(w.impl->Held()) != std::string_view::npos) return Hand(fd);
      if (w.held > limits_.max_head_bytes) return Close(fd, kTooLong);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    return Close(fd);  // the client ended, or failed, before its head was whole
  }
}

// fd must be in waiting_. The socket is moved out before the entry is erased, which keeps it open,
// and the head's deadline goes along with it.
void Arrivals::Hand(int fd) {
  const auto it = waiting_.find(fd);
  Control(epoll_fd_, EPOLL_CTL_DEL, fd, 0);
  Poco::Net::StreamSocket socket = std::move(it->second.socket);
  it->second.impl->SetDeadline(it->second.deadline);
  by_age_.erase(it->second.age);
  waiting_.erase(it);
  // Last, because the receiver may use or close the socket at once; by now nothing here refers to
  // it.
  ready_(std::move(socket));
}

void Arrivals::Close(int fd, const char* reply) {
  const auto it = waiting_.find(fd);
  if (it == waiting_.end()) return;
  Control(epoll_fd_, EPOLL_CTL_DEL, fd, 0);
  // Best effort: a full send buffer or a vanished client neither blocks the thread nor raises
  // SIGPIPE.
  if (reply != nullptr) ::send(fd, reply, std::strlen(reply), MSG_DONTWAIT | MSG_NOSIGNAL);
  by_age_.erase(it->second.age);
  waiting_.erase(it);  // the last reference: closes the socket
}

void Arrivals::CloseLate(SteadyTime now) {
  // Collected first, because Close erases from the map being walked. A client that sent part of a
  // head gets a 408; one that sent nothing is closed silently.
  std::vector<std::pair<int, bool>> late;
  for (const auto& [fd, w] : waiting_)
    if (w.deadline <= now) late.emplace_back(fd, w.held > 0);
  for (const auto& [fd, begun] : late) Close(fd, begun ? kTooLate : nullptr);
}

void Arrivals::PauseAccepting(bool pause) {
  accept_paused_ = pause;
  if (pause) accept_resumes_ = steady_clock::now() + kTickEvery;
  // With no events the listener stays registered but quiet, and new clients wait in the kernel's
  // queue until Run resumes accepting.
  Control(epoll_fd_, EPOLL_CTL_MOD, FdOf(listener_), pause ? 0 : EPOLLIN);
}

}  // namespace quorvel::http
