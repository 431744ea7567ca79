#pragma once
// Machines of the LAN tests: real scoutd instances started from their command line, each with
// its data folder, shared files and stored settings, optionally inside a network namespace of
// its own; and the namespaces, joined by a link with loopback-range addresses.
#include <fcntl.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/scoutd_home.h"
#include "e2e/scoutd_process.h"
#include "support/installed.h"
#include "support/scratch_dir.h"

namespace quorvel::e2e {

namespace fs = std::filesystem;
using quorvel::testing::kDistBin;
using quorvel::testing::ReadText;
using quorvel::testing::WriteText;

inline void Exec(const std::string& db, const std::string& sql, const std::vector<std::string>& params = {}) {
  sqlite3* conn = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &conn), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(conn, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(conn);
  for (std::size_t i = 0; i < params.size(); ++i)
    sqlite3_bind_text(stmt, static_cast<int>(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE) << sqlite3_errmsg(conn);
  sqlite3_finalize(stmt);
  sqlite3_close(conn);
}

inline std::string IpCommand();

// One machine of the test: a data folder with the nine stores, shared folders of real files,
// and the rows and settings that the service reads at start-up.
class Machine {
 public:
  explicit Machine(const std::string& dir) : dir_(dir), scoutd_(dir) {
    quorvel::testing::MakeScoutdHome(dir_, kDistBin + "/scoutd", kDistBin, {"simple.so", "dict"});
  }

  const std::string& Dir() const { return dir_; }
  std::string Db() const { return dir_ + "/data/files.sqlite"; }
  std::string Path(const std::string& rel) const { return dir_ + "/files/" + rel; }

  // A real file, indexed by name (and with its text when given).
  void File(const std::string& rel, const std::string& content, bool indexed = true) {
    const std::string path = Path(rel);
    fs::create_directories(fs::path(path).parent_path());
    WriteText(path, content);
    if (indexed) Index(rel);
  }
  void Index(const std::string& rel) {
    const std::string path = Path(rel);
    Exec(Db(), "insert into t_file(id, file_name, modify_time, size, ext) values (?, ?, 1000, 1, 'txt')",
         {path, path.substr(path.rfind('/') + 1)});
  }
  void Config(const std::string& key, const std::string& value) { quorvel::testing::StoreConfig(dir_, key, value); }

  // Starts scoutd, in the network namespace when one is named.
  void Start(int remote_port, const std::string& netns = "") {
    std::vector<std::string> command;
    if (!netns.empty()) command = {IpCommand(), "netns", "exec", netns};
    scoutd_.Start({"-remote_port", std::to_string(remote_port)}, command);
  }
  // What scoutd wrote on standard output, where its log entries go too.
  std::string Output() const {
    const std::string out = scoutd_.Output();
    return out.size() > 6000 ? out.substr(out.size() - 6000) : out;
  }

 private:
  std::string dir_;
  quorvel::testing::ScoutdProcess scoutd_;
};

// Programs are started without a search of PATH.
inline std::string IpCommand() {
  for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (::access(path, X_OK) == 0) return path;
  return "ip";
}

inline std::string Permits(std::initializer_list<nlohmann::json> permits) {
  return nlohmann::json(nlohmann::json::array_t(permits)).dump();
}

inline nlohmann::json Permit(const std::string& name, const std::string& user, const std::string& password,
                      const std::string& folder, bool search, bool preview, bool download, bool upload) {
  return {{"name", name},     {"username", user},   {"password", password}, {"folder_scope", folder},
          {"search", search}, {"preview", preview}, {"download", download}, {"upload", upload}};
}

// A network namespace of its own, with a link to another and addresses in the loopback range
// (route_localnet lets them travel over the link), so that nothing reaches a real network.
class Netns {
 public:
  static bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

  // Two namespaces joined by a veth pair: "<a>" holds 127.100.0.1, "<b>" 127.100.0.2.
  static bool MakePair(const std::string& a, const std::string& b, const std::string& tag) {
    const std::string va = "qva" + tag, vb = "qvb" + tag;
    bool ok = Run("ip netns add " + a) && Run("ip netns add " + b) &&
              Run("ip link add " + va + " type veth peer name " + vb) && Run("ip link set " + va + " netns " + a) &&
              Run("ip link set " + vb + " netns " + b);
    for (const auto& [ns, dev, addr] : {std::tuple{a, va, "127.100.0.1/24"}, std::tuple{b, vb, "127.100.0.2/24"}}) {
      // The loopback device keeps 127.0.0.1 alone, so that the rest of the range can be routed.
      ok = ok && Run("ip -n " + ns + " link set lo up") && Run("ip -n " + ns + " addr del 127.0.0.1/8 dev lo") &&
           Run("ip -n " + ns + " addr add 127.0.0.1/32 dev lo") &&
           Run("ip netns exec " + ns + " sysctl -qw net.ipv4.conf.all.route_localnet=1") &&
           Run("ip -n " + ns + " addr add " + addr + " dev " + dev) && Run("ip -n " + ns + " link set " + dev + " up") &&
           Run("ip netns exec " + ns + " sysctl -qw net.ipv4.conf." + dev + ".route_localnet=1");
    }
    return ok;
  }

  // Runs fn in a child process that has entered the namespace; its exit status.
  static int In(const std::string& ns, const std::function<int()>& fn) {
    const int fd = ::open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 125;
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::setns(fd, CLONE_NEWNET) != 0) ::_exit(126);
      std::fflush(nullptr);
      ::_exit(fn());
    }
    ::close(fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
  }

  // Runs fn in a child process that has entered the namespace; the text it returned (empty when
  // the child could not run it). The text must fit in a pipe's buffer (64 KiB): it is read once
  // the child has ended.
  static std::string Capture(const std::string& ns, const std::function<std::string()>& fn) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return "";
    In(ns, [&] {
      ::close(out[0]);
      std::string text;
      try {
        text = fn();
      } catch (...) {
      }
      for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(out[1], text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      return 0;
    });
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    return text;
  }
};

}  // namespace quorvel::e2e
