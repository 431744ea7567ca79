// scoutd's LAN server end to end: instances started from their command line serve other
// machines as their stored permits, approved addresses and switch say. One machine with two
// loopback addresses (127.0.0.2 is the other machine) shows what the permits allow; two network
// namespaces that the test makes, joined by a link with loopback-range addresses, show the
// probe of another machine, which calls it on the caller's own port.
#include <fcntl.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/scoutd_home.h"
#include "e2e/scoutd_process.h"
#include "global/remoteaccess/remote_access_list.h"
#include "support/eventually.h"
#include "support/installed.h"
#include "support/scratch_dir.h"
#include "util/http/http_client.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using quorvel::testing::Call;
using quorvel::testing::Eventually;
using quorvel::testing::kDistBin;
using quorvel::testing::ReadText;
using quorvel::testing::Reply;
using quorvel::testing::ScratchDir;
using quorvel::testing::Send;
using quorvel::testing::SendFrom;
using quorvel::testing::WriteText;

constexpr int kSameMachinePort = 35951;
constexpr int kNamespacePort = 35952;

void Exec(const std::string& db, const std::string& sql, const std::vector<std::string>& params = {}) {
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

std::vector<std::pair<std::string, std::string>> As(const std::string& user, const std::string& password) {
  return {{"Username", user}, {"Password", password}};
}

nlohmann::json Json(const Reply& reply) { return nlohmann::json::parse(reply.body, nullptr, false); }

std::string IpCommand();

// A 24-bit BMP of w x h grey pixels, written by hand so that the test needs no image library.
std::string Bmp(int w, int h) {
  auto le = [](std::uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xff));
    return out;
  };
  const int row = (w * 3 + 3) / 4 * 4;
  const std::uint32_t pixels = static_cast<std::uint32_t>(row * h);
  return "BM" + le(54 + pixels, 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(w, 4) + le(h, 4) + le(1, 2) + le(24, 2) +
         le(0, 4) + le(pixels, 4) + le(2835, 4) + le(2835, 4) + le(0, 4) + le(0, 4) + std::string(pixels, '\x80');
}

// One machine of the test: a data folder with the nine stores, shared folders of real files,
// and the rows and settings that the service reads at start-up.
class Machine {
 public:
  explicit Machine(const std::string& dir) : dir_(dir), scoutd_(dir) {
    quorvel::testing::MakeScoutdHome(dir_, kDistBin + "/scoutd", kDistBin, {"simple.so", "dict"});
  }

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
std::string IpCommand() {
  for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (::access(path, X_OK) == 0) return path;
  return "ip";
}

std::string Permits(std::initializer_list<nlohmann::json> permits) {
  return nlohmann::json(nlohmann::json::array_t(permits)).dump();
}

nlohmann::json Permit(const std::string& name, const std::string& user, const std::string& password,
                      const std::string& folder, bool search, bool preview, bool download, bool upload) {
  return {{"name", name},     {"username", user},   {"password", password}, {"folder_scope", folder},
          {"search", search}, {"preview", preview}, {"download", download}, {"upload", upload}};
}

class LanEndToEndTest : public ::testing::Test {
 protected:
  ScratchDir dir_;
};

TEST_F(LanEndToEndTest, PermitsDecideWhatAnotherMachineMayDo) {
  Machine a(dir_.path() + "/a");
  a.File("share/report.txt", "quarterly report");
  a.File("share/sub/report-b.txt", "second report");
  a.File("share2/report-c.txt", "sibling report");
  a.File("private/report-secret.txt", "secret report");
  fs::create_symlink(a.Path("private/report-secret.txt"), a.Path("share/report-link.txt"));
  a.Index("share/report-link.txt");
  fs::create_directories(a.Path("inbox"));
  a.Config("RemoteServerStatus", "1");
  a.Config("RemoteAccessPermitSetting",
           Permits({Permit("Bob", "bob", "pw", a.Path("share"), true, true, true, false),
                    Permit("Bob", "bob", "pw", a.Path("inbox"), false, false, false, true),
                    Permit("Carol", "carol", "pw2", a.Path("share2"), true, false, false, false)}));
  a.Config("RemoteAccessPermitIP", R"([{"ip":" 127.0.0.2 ","description":"the other desk","approved":true}])");
  a.Config("RemoteAccessPermitIpLimit", "1");
  a.Start(kSameMachinePort);

  auto call = [&](const std::string& from, Call c) { return SendFrom(from, "127.0.0.1", kSameMachinePort, std::move(c)); };
  auto bob = [&](const std::string& uri, const std::string& body) {
    return call("127.0.0.2", Call{"POST", uri, body, As("bob", "pw"), false});
  };
  ASSERT_TRUE(Eventually([&] {
    try {
      return bob("/remote/ping", "").status == 200;
    } catch (const std::exception&) {
      return false;
    }
  })) << a.Output();

  // Only the approved address gets in; the other is listed for the user to decide.
  EXPECT_EQ(Json(call("127.0.0.1", Call{"POST", "/remote/ping", "", As("bob", "pw"), false}))["meta"]["message"],
            "未授权IP访问");
  EXPECT_EQ(Json(bob("/remote/ping", ""))["data"], (nlohmann::json{{"search", true}, {"upload", true}}));

  const std::string search =
      nlohmann::json{{"file_name", "report"}, {"file_cati", {"commondoc"}}, {"dirs", {a.Path("private")}}}.dump();
  std::vector<std::string> ids;
  const nlohmann::json found = Json(bob("/remote/search", search));
  for (const auto& f : found["data"]) ids.push_back(f["id"]);
  EXPECT_THAT(ids, ::testing::UnorderedElementsAre(a.Path("share/report.txt"), a.Path("share/sub/report-b.txt"),
                                                   a.Path("share/report-link.txt")));

  auto doc = [](const std::string& id) { return nlohmann::json{{"file_cati", "commondoc"}, {"id", id}}.dump(); };
  const Reply got = bob("/remote/download", doc(a.Path("share/report.txt")));
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "quarterly report");
  for (const std::string& id : {a.Path("share/../private/report-secret.txt"), a.Path("share/report-link.txt"),
                                a.Path("share2/report-c.txt")}) {
    const Reply refused = bob("/remote/download", doc(id));
    EXPECT_EQ(refused.status, 404) << id;
    EXPECT_EQ(Json(refused)["meta"]["message"], "权限错误") << id;
    EXPECT_EQ(Json(bob("/remote/document", doc(id)))["meta"]["message"], "权限错误") << id;
  }
  const Reply preview = call("127.0.0.2", Call{"GET", "/remote/preview_image?filename=" + a.Path("share/sub/report-b.txt"),
                                               "", As("bob", "pw"), false});
  EXPECT_EQ(preview.status, 200);
  EXPECT_EQ(preview.body, "second report");
  // An image comes back as the local API's thumbnail: a PNG at most 120 pixels wide.
  WriteText(a.Path("share/wide.bmp"), Bmp(300, 20));
  const Reply thumb = call("127.0.0.2", Call{"GET", "/remote/preview_image?filename=" + a.Path("share/wide.bmp"), "",
                                             As("bob", "pw"), false});
  EXPECT_EQ(thumb.status, 200) << thumb.body.substr(0, 200);
  ASSERT_GE(thumb.body.size(), 24u);
  EXPECT_EQ(thumb.body.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(static_cast<unsigned char>(thumb.body[18]) * 256 + static_cast<unsigned char>(thumb.body[19]), 120);

  // The local setup shows the LAN server as it runs, with the permits in force.
  const int local_port = std::stoi(ReadText(dir_.path() + "/a/port"));
  const nlohmann::json setup = Json(Send(local_port, Call{"POST", "/get_setup_config", "", {}, false}))["data"];
  EXPECT_EQ(setup["remote_server_status"], true) << setup.dump();
  EXPECT_EQ(setup["remote_access_permit_ip_limit"], true);
  EXPECT_EQ(setup["remote_permit_list"].size(), 3u);

  const std::string boundary = "e2e-boundary";
  const std::string upload = "--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"..\\..\\evil.doc\"\r\n\r\n"
                             "uploaded\r\n--" + boundary + "--\r\n";
  const Reply stored = call("127.0.0.2", Call{"POST", "/remote/upload", upload,
                                              {{"Username", "bob"}, {"Password", "pw"},
                                               {"Content-Type", "multipart/form-data; boundary=" + boundary}},
                                              false});
  EXPECT_EQ(stored.status, 200) << stored.body;
  EXPECT_EQ(ReadText(a.Path("inbox/evil.doc")), "uploaded");
  EXPECT_FALSE(fs::exists(a.Path("evil.doc")));
  EXPECT_FALSE(fs::exists(dir_.path() + "/a/evil.doc"));
  // Carol may search her share and nothing else.
  EXPECT_EQ(Json(call("127.0.0.2", Call{"POST", "/remote/upload", upload, As("carol", "pw2"), false}))["meta"]["message"],
            "权限错误");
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
};

TEST_F(LanEndToEndTest, ProbeReachesTheOtherMachineOnTheSamePort) {
  const std::string tag = std::to_string(::getpid());
  const std::string ns_a = "quorvel-a" + tag, ns_b = "quorvel-b" + tag;
  if (::geteuid() != 0 || !Netns::MakePair(ns_a, ns_b, tag)) {
    Netns::Run("ip netns del " + ns_a);
    Netns::Run("ip netns del " + ns_b);
    Netns::Run("ip link del qva" + tag);  // a link left in this namespace by a failed move
    GTEST_SKIP() << "making network namespaces needs root and the ip command";
  }
  struct Cleanup {
    std::string a, b;
    ~Cleanup() {
      Netns::Run("ip netns del " + a);
      Netns::Run("ip netns del " + b);
    }
  } cleanup{ns_a, ns_b};

  Machine a(dir_.path() + "/a"), b(dir_.path() + "/b");
  a.File("share/report.txt", "quarterly report");
  fs::create_directories(a.Path("inbox"));
  a.Config("RemoteServerStatus", "1");
  a.Config("RemoteAccessPermitSetting",
           Permits({Permit("Bob", "bob", "pw", a.Path("share"), true, true, true, false),
                    Permit("Bob", "bob", "pw", a.Path("inbox"), false, false, false, true)}));
  a.Config("RemoteAccessPermitIP", R"([{"ip":"127.100.0.2","description":"b","approved":true}])");
  a.Config("RemoteAccessPermitIpLimit", "1");
  b.File("pub/notes.txt", "notes");
  b.Config("RemoteServerStatus", "1");
  b.Config("RemoteAccessPermitSetting", Permits({Permit("ALL", "all", "", b.Path("pub"), true, false, false, false)}));
  // Both serve on the same port, each on its own machine.
  a.Start(kNamespacePort, ns_a);
  b.Start(kNamespacePort, ns_b);

  // The probe of the list of remote machines, run from B towards A on B's own port.
  auto probe = [&](const std::string& from_ns, const std::string& ip, const std::string& user,
                   const std::string& password, bool want_upload) {
    return Netns::In(from_ns, [&] {
      remoteaccess::RemoteAccessList machines({std::to_string(kNamespacePort), {}});
      if (!machines.AddRemoteAccess({ip, "other", user, password, false, false, false})) return 2;
      for (int i = 0; i < 300 && !machines.CheckRemoteAccessByIp(ip); ++i) ::usleep(100000);
      const auto entry = machines.Get()[0];
      if (entry.Status && entry.Search && entry.Upload == want_upload) return 0;
      std::cerr << "probe of " << ip << ": status " << entry.Status << " search " << entry.Search << " upload "
                << entry.Upload << std::endl;
      return 1;
    });
  };
  EXPECT_EQ(probe(ns_b, "127.100.0.1", "bob", "pw", true), 0) << a.Output();
  EXPECT_EQ(probe(ns_a, "127.100.0.2", "anyone", "x", false), 0) << b.Output();

  // A wrong password is refused: the probe ends with Status clear.
  EXPECT_EQ(Netns::In(ns_b, [&] {
              remoteaccess::RemoteAccessList machines({std::to_string(kNamespacePort), {}});
              if (!machines.AddRemoteAccess({"127.100.0.1", "a", "bob", "wrong", false, false, false})) return 2;
              return machines.CheckRemoteAccessByIp("127.100.0.1") ? 1 : 0;
            }),
            0);
  // From A's own loopback address, which is not approved, the same credentials are refused.
  EXPECT_EQ(Netns::In(ns_a, [&] {
              try {
                const Reply r = SendFrom("127.0.0.1", "127.0.0.1", kNamespacePort,
                                         Call{"POST", "/remote/ping", "", As("bob", "pw"), false});
                return r.body.find("未授权IP访问") != std::string::npos ? 0 : 1;
              } catch (const std::exception& e) {
                std::cerr << "ping from A's own address: " << e.what() << std::endl;
                return 3;
              }
            }),
            0);
}

}  // namespace
}  // namespace quorvel
