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

#include "e2e/lan/lan_machines.h"
#include "global/remoteaccess/remote_access_list.h"
#include "support/eventually.h"
#include "support/installed.h"
#include "support/scratch_dir.h"
#include "util/http/http_client.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using e2e::Exec;
using e2e::Machine;
using e2e::Netns;
using e2e::Permit;
using e2e::Permits;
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

std::vector<std::pair<std::string, std::string>> As(const std::string& user, const std::string& password) {
  return {{"Username", user}, {"Password", password}};
}

nlohmann::json Json(const Reply& reply) { return nlohmann::json::parse(reply.body, nullptr, false); }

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
