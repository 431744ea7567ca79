#pragma once
// Test helpers for servers that serve only their own account: throwaway local accounts (root
// only), clients and servers in child processes that run as a given account, and the raw
// exchange such a client has with a loopback server.
//
// The children are forked without exec. A client child makes only async-signal-safe calls, so it
// may be forked while server threads run; a ChildAs body that does more (starts a server) must be
// forked while the test process has no other thread.
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"

namespace quorvel::testing {

struct Account {
  uid_t uid = 0;
  gid_t gid = 0;
};

inline constexpr Account kRootAccount{0, 0};

inline constexpr const char* kUseradd = "/usr/sbin/useradd";
inline constexpr const char* kUserdel = "/usr/sbin/userdel";

// Why this test process cannot make throwaway accounts; empty when it can.
inline std::string WhyNoThrowawayAccounts() {
  if (::geteuid() != 0) return "making throwaway accounts needs root; this test runs as uid " + std::to_string(::geteuid());
  if (::access(kUseradd, X_OK) != 0 || ::access(kUserdel, X_OK) != 0) return "useradd or userdel is missing";
  return "";
}

// A local account made for one test and removed, with its home folder, when destroyed.
class ThrowawayAccount {
 public:
  ThrowawayAccount() {
    static std::atomic<int> made{0};
    name_ = "qvt-" + std::to_string(::getpid()) + "-" + std::to_string(made++);
    // Other test processes may hold the account files' lock for a moment: try again then.
    for (int attempt = 0; attempt < 100 && !Exists(); ++attempt) {
      if (Run({kUseradd, "--create-home", "--user-group", "--shell", "/usr/sbin/nologin", name_}) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const passwd* pw = ::getpwnam(name_.c_str());
    if (pw == nullptr) throw std::runtime_error("useradd " + name_ + " failed");
    account_ = {pw->pw_uid, pw->pw_gid};
  }
  ~ThrowawayAccount() {
    for (int attempt = 0; attempt < 100 && Exists(); ++attempt) {
      if (Run({kUserdel, "--remove", name_}) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ThrowawayAccount(const ThrowawayAccount&) = delete;
  ThrowawayAccount& operator=(const ThrowawayAccount&) = delete;

  const Account& account() const { return account_; }
  uid_t uid() const { return account_.uid; }
  const std::string& name() const { return name_; }

  // Gives the account a folder so that its programs can write there.
  void Own(const std::string& folder) const {
    if (::chown(folder.c_str(), account_.uid, account_.gid) != 0) throw std::runtime_error("chown " + folder);
  }

 private:
  bool Exists() const { return ::getpwnam(name_.c_str()) != nullptr; }

  static int Run(std::vector<std::string> argv) {
    platform::ChildSpec spec;
    spec.argv = std::move(argv);
    spec.in = platform::StdStream::Null();
    spec.out = platform::StdStream::Null();
    spec.err = platform::StdStream::Null();  // userdel tells of the mail spool that useradd never made
    auto child = platform::ChildProcess::Start(spec);
    if (!child) return -1;
    return (*child)->Wait().value_or(-1);
  }

  std::string name_;
  Account account_;
};

// In a forked child: takes the account for good, supplementary groups first. Async-signal-safe.
inline bool TakeAccount(const Account& who) {
  return ::setgroups(0, nullptr) == 0 && ::setgid(who.gid) == 0 && ::setuid(who.uid) == 0;
}

// An HTTP/1.1 request to 127.0.0.1:port that asks the server to close after its reply.
inline std::string LoopbackRequest(const std::string& method, const std::string& target, int port,
                                   const std::string& json_body = "") {
  return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(json_body.size()) + "\r\n\r\n" + json_body;
}

// What a client running as `who` reads back after sending request to 127.0.0.1:port: every byte
// until the server closes, so "" when the server closed the connection without a reply. None when
// the client could not take the account or connect.
inline std::optional<std::string> ExchangeAs(const Account& who, int port, const std::string& request) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::close(out[0]);
    if (!TakeAccount(who)) ::_exit(2);
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval bound{60, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(3);
    // A refused connection may be closed before the request is out: the send may fail.
    for (std::size_t sent = 0; sent < request.size();) {
      const ssize_t n = ::send(s, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    char buf[4096];
    ssize_t n;
    while ((n = ::read(s, buf, sizeof buf)) > 0)
      if (::write(out[1], buf, static_cast<std::size_t>(n)) != n) ::_exit(4);
    ::_exit(0);
  }
  ::close(out[1]);
  std::string reply;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) reply.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return reply;
}

// Whether a raw reply is a served one (status 200) rather than none at all.
inline bool Served(const std::optional<std::string>& reply) {
  return reply && reply->rfind("HTTP/1.1 200", 0) == 0;
}

// A child process that takes the account and then runs body, which execs a program or serves
// until killed, reporting on the descriptor it is given (close-on-exec). Killed and reaped when
// destroyed.
class ChildAs {
 public:
  ChildAs(const Account& who, const std::function<void(int report_fd)>& body) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::close(report[0]);
      if (!TakeAccount(who)) ::_exit(2);
      body(report[1]);
      ::_exit(0);
    }
    ::close(report[1]);
    report_ = report[0];
  }
  ~ChildAs() {
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    ::close(report_);
  }
  ChildAs(const ChildAs&) = delete;
  ChildAs& operator=(const ChildAs&) = delete;

  pid_t Pid() const { return pid_; }

  // The next line the child reports, without its end; "" when the child closed the pipe first.
  std::string ReadLine() {
    std::string line;
    char c;
    while (::read(report_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

 private:
  pid_t pid_ = -1;
  int report_ = -1;
};

// A server started in a child process that runs as `who`, forked while this process runs no
// other thread. The child's standard error (where the log goes) is log_file, which the account
// must be able to create; its standard output (request logs) is dropped. start starts the server,
// keeps it in `keep` and gives its port.
class ServerAs {
 public:
  using Start = std::function<int(std::shared_ptr<void>& keep)>;

  ServerAs(const Account& who, const std::string& log_file, const Start& start)
      : child_(who, [&](int report) {
          const int err = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
          const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
          if (err < 0 || out < 0 || ::dup2(err, 2) != 2 || ::dup2(out, 1) != 1) return;
          std::shared_ptr<void> keep;
          const int port = start(keep);
          if (port <= 0) return;
          ::dprintf(report, "%d\n", port);
          for (;;) ::pause();
        }),
        port_(std::atoi(child_.ReadLine().c_str())) {}

  // 0 when the server did not start.
  int Port() const { return port_; }

 private:
  ChildAs child_;
  int port_;
};

// One client of a server and whether it is to be served.
struct PeerCase {
  std::string label;
  Account client;
  int port = 0;
  bool served = false;
};

// Sends request from a child process running as the case's account: a client to be served gets
// status 200, any other no reply at all. Gives what the client read.
inline std::string ExpectServedOrRefused(const PeerCase& c, const std::string& request) {
  SCOPED_TRACE(c.label);
  const auto reply = ExchangeAs(c.client, c.port, request);
  EXPECT_TRUE(reply) << "the client could not connect";
  if (!reply) return "";
  EXPECT_EQ(Served(reply), c.served) << *reply;
  if (!c.served) EXPECT_EQ(*reply, "") << "a refused client gets no reply at all";
  return *reply;
}

}  // namespace quorvel::testing
