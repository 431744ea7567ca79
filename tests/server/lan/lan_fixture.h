#pragma once
// The LAN server with its real handlers over HTTP on 127.0.0.1, on real category stores in a
// temporary folder, with shared folders of real files and a stand-in for the image thumbnails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "global/in_flight.h"
#include "global/permit/permit_ips.h"
#include "global/permit/permit_list.h"
#include "server/lan/controller/deps.h"
#include "server/lan/lan_server.h"
#include "service/search/search_fixture.h"
#include "support/eventually.h"
#include "util/http/http_client.h"

namespace quorvel::server::lan::testing {

using quorvel::testing::Call;
using quorvel::testing::Eventually;
using quorvel::testing::Reply;

// Ports of the LAN servers of these tests.
inline constexpr int kFirstTestPort = 35600;
inline constexpr int kTestPorts = 300;

// Starts a LAN server of these deps on the first free test port from a start that differs per
// test, so that tests running at once do not meet. Fails the test when none binds.
inline std::unique_ptr<LanServer> StartOnFreePort(const std::function<LanServer::Deps(std::string port)>& deps_of,
                                                  int& port) {
  const int offset = static_cast<int>(::getpid() % kTestPorts);
  for (int i = 0; i < kTestPorts; ++i) {
    port = kFirstTestPort + (offset + i) % kTestPorts;
    auto server = std::make_unique<LanServer>(deps_of(std::to_string(port)));
    server->StartInTask();
    EXPECT_TRUE(Eventually([&] { return server->Listening() || !server->StartErr().empty(); }));
    if (server->Listening()) return server;
  }
  ADD_FAILURE() << "no free port for the LAN server";
  return nullptr;
}

// A LAN server's deps for tests: on 127.0.0.1, this machine's addresses given as 192.0.2.7.
inline LanServer::Deps TestLanDeps(const controller::Deps& handlers, permit::PermitList& permits,
                                   permit::PermitIpList& ips, global::InFlightRequests& in_flight,
                                   config::ConfigTable& config, std::string port) {
  return LanServer::Deps{.handlers = handlers,
                         .permits = permits,
                         .ips = ips,
                         .in_flight = in_flight,
                         .config = config,
                         .remote_port = std::move(port),
                         .host = "127.0.0.1",
                         .local_ips = [] { return std::vector<std::string>{"192.0.2.7"}; },
                         .clock = RealClock()};
}

// The credentials as headers.
inline std::vector<std::pair<std::string, std::string>> As(const std::string& user, const std::string& password) {
  return {{"Username", user}, {"Password", password}};
}

class LanServerTest : public service::testing::SearchStoresTest {
 protected:
  void SetUp() override {
    SearchStoresTest::SetUp();
    if (HasFatalFailure()) return;
    root_ = dir_ + "/shares";
    std::filesystem::create_directories(root_);
    handlers_ = std::make_unique<controller::Deps>(controller::Deps{
        *stores_, *table_, *setup_, permits_, [this](std::string_view bytes) { return thumbnail_(bytes); },
        [this](const std::string& path) { uploaded_.push_back(path); }});
    server_ = StartOnFreePort([this](std::string port) { return DepsOn(std::move(port)); }, port_);
    ASSERT_TRUE(server_);
  }
  void TearDown() override {
    server_.reset();
    handlers_.reset();
    SearchStoresTest::TearDown();
  }

  LanServer::Deps DepsOn(std::string port) {
    return TestLanDeps(*handlers_, permits_, ips_, in_flight_, *table_, std::move(port));
  }

  // A file under the shares folder with this content; its path.
  std::string File(const std::string& rel, const std::string& content) {
    const std::filesystem::path p = root_ + "/" + rel;
    std::filesystem::create_directories(p.parent_path());
    quorvel::testing::WriteText(p.string(), content);
    return p.string();
  }
  std::string Folder(const std::string& rel) {
    std::filesystem::create_directories(root_ + "/" + rel);
    return root_ + "/" + rel;
  }

  // One request from the local address `from` (127.0.0.2 acts as another machine).
  Reply Send(Call call, const std::string& from = "127.0.0.1") const {
    return quorvel::testing::SendFrom(from, "127.0.0.1", port_, std::move(call));
  }
  Reply Post(const std::string& uri, const std::string& body, const std::string& user, const std::string& password) const {
    return Send(Call{"POST", uri, body, As(user, password), false});
  }
  static nlohmann::json Json(const Reply& reply) { return nlohmann::json::parse(reply.body, nullptr, false); }

  std::string root_;
  permit::PermitList permits_;
  permit::PermitIpList ips_;
  global::InFlightRequests in_flight_;
  // The stand-in thumbnailer: bytes that begin with "PNG" are an image.
  std::function<controller::Thumbnail(std::string_view)> thumbnail_ = [](std::string_view bytes) {
    if (bytes.substr(0, 3) == "PNG")
      return controller::Thumbnail{controller::Thumbnail::Outcome::kOk, "thumb of " + std::to_string(bytes.size()), ""};
    return controller::Thumbnail{controller::Thumbnail::Outcome::kNotImage, "", "unknown image format"};
  };
  std::vector<std::string> uploaded_;
  std::unique_ptr<controller::Deps> handlers_;
  int port_ = 0;
  std::unique_ptr<LanServer> server_;
};

// The refusal of the admission step and of the handlers: data {}, meta "fail" with the text.
inline std::string Fail(const std::string& name, const std::string& message) {
  return R"({"data":{},"meta":{"status":"fail","code":"","total":"","name":")" + name + R"(","message":")" +
         message + R"("}})";
}
inline std::string Fail(const std::string& text) { return Fail(text, text); }

}  // namespace quorvel::server::lan::testing
