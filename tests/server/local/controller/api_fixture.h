#pragma once
// The local API with its real routes, over HTTP on 127.0.0.1, on real category stores in a
// temporary folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "global/in_flight.h"
#include "global/permit/permit_ips.h"
#include "global/permit/permit_list.h"
#include "global/remoteaccess/remote_access_list.h"
#include "global/ocr.h"
#include "global/start_signal.h"
#include "platform/mounts.h"
#include "search/fileindex/common_index.h"
#include "search/fileindex/index_queues.h"
#include "server/local/controller/deps.h"
#include "server/local/http_client.h"
#include "server/local/route_table.h"
#include "server/local/local_server.h"
#include "service/search/search_fixture.h"

namespace quorvel::server::local::testing {

class LocalApiTest : public service::testing::SearchStoresTest {
 protected:
  void SetUp() override {
    SearchStoresTest::SetUp();
    if (HasFatalFailure()) return;
    hashing_ = std::make_unique<service::DuplicateHashing>(hashing_options_);
    index_ = std::make_unique<fileindex::CommonIndex>(fileindex::CommonIndex::Deps{
        {*stores_, in_flight_, RealClock()}, *table_, *setup_, queues_, start_, 4});
    ocr_flags_ = std::make_unique<global::OcrFlags>(ocr_program_folder_);
    deps_ = std::make_unique<controller::Deps>(controller::Deps{
        *stores_, *table_, *setup_, *index_, start_, *hashing_, [this] { return mounts_(); }, *ocr_flags_,
        [this](const std::string& path) { return recognize_(path); }});
    machines_ = std::make_unique<remoteaccess::RemoteAccessList>(remoteaccess::RemoteAccessList::Deps{remote_port_, {}});
    deps_->remote = {.permits = &permits_, .ips = &permit_ips_, .machines = machines_.get(), .remote_port = remote_port_};
    auto server = LocalServer::Listen(LocalRoutes(*deps_), server_options_);
    ASSERT_TRUE(server) << server.error().text;
    server_ = std::move(*server);
    server_->Start();
  }
  void TearDown() override {
    server_.reset();
    deps_.reset();
    index_.reset();
    hashing_.reset();
    SearchStoresTest::TearDown();
  }

  Reply Post(const std::string& uri, const std::string& body = "") const {
    return testing::Post(server_->Port(), uri, body);
  }

  global::InFlightRequests in_flight_;
  global::StartSignal start_;
  fileindex::IndexQueues queues_;
  std::unique_ptr<fileindex::CommonIndex> index_;  // its task does not run here
  service::DuplicateHashing::Options hashing_options_;  // a test may change it before SetUp
  std::unique_ptr<service::DuplicateHashing> hashing_;
  controller::MountReader mounts_ = [] { return platform::ReadMountPoints(); };
  std::string ocr_program_folder_ = "/nonexistent";  // a test may change it before SetUp
  std::unique_ptr<global::OcrFlags> ocr_flags_;
  // The text of one image; a test that recognises images sets it.
  fileindex::ImageTextFn recognize_ = [](const std::string&) {
    return extract::remote::client::ExtractResult{"", extract::remote::client::ExtractTransportError,
                                                  "no recognition service"};
  };
  // The LAN lists of the remote-access routes; machines are probed and uploaded to on remote_port_.
  std::string remote_port_ = "38499";  // a test may change it before SetUp
  permit::PermitList permits_;
  permit::PermitIpList permit_ips_;
  std::unique_ptr<remoteaccess::RemoteAccessList> machines_;
  std::unique_ptr<controller::Deps> deps_;
  ServerOptions server_options_;  // a test may change it before SetUp
  std::unique_ptr<LocalServer> server_;
};

// The envelope texts, built by hand so that a change of key order or of a member shows.
inline std::string FullSuccess(const std::string& data, const std::string& total) {
  return R"({"data":)" + data + R"(,"meta":{"status":"success","code":"","total":")" + total +
         R"(","name":"success","message":"success"}})";
}
inline std::string ShortSuccess(const std::string& data) {
  return R"({"data":)" + data + R"(,"meta":{"message":"success","name":"success","status":"success"}})";
}
inline std::string FullFail(const std::string& message) {
  return R"({"data":{},"meta":{"status":"fail","code":"","total":"","name":"fail","message":")" + message + R"("}})";
}
inline std::string ShortFail(const std::string& name, const std::string& message) {
  return R"({"data":{},"meta":{"message":")" + message + R"(","name":")" + name + R"(","status":"fail"}})";
}

}  // namespace quorvel::server::local::testing
