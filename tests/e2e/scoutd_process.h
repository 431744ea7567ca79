#pragma once
// The installed scoutd run from a home that MakeScoutdHome laid out, started as the user
// interface starts it: its port file, log folder and index database in the home, its console in
// home/scoutd.out, and this test process as the parent it watches.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "datastore/create_stores.h"
#include "datastore/sqlite_store.h"
#include "platform/process.h"
#include "support/eventually.h"
#include "support/installed.h"
#include "support/scratch_dir.h"
#include "util/http/http_client.h"

namespace quorvel::testing {

// A row of t_config in the home's index database, as the user interface leaves it before a start.
inline void StoreConfig(const std::string& home, const std::string& name, const std::string& value) {
  auto store = datastore::SqliteStore::Open(home + "/data/files.sqlite", datastore::SetupForProgramFolder(kDistBin));
  ASSERT_TRUE(store) << store.error().text;
  (*store)->CommonRun("insert or replace into t_config(config_name, config_value) values(?, ?)", {name, value});
}

// The stored setup: the folders and types that a run indexes.
inline void StoreSetup(const std::string& home, const std::string& setup_json) {
  StoreConfig(home, "DocfolderSetting", setup_json);
}

class ScoutdProcess {
 public:
  explicit ScoutdProcess(std::string home) : home_(std::move(home)) {}
  ~ScoutdProcess() { Kill(); }
  ScoutdProcess(const ScoutdProcess&) = delete;
  ScoutdProcess& operator=(const ScoutdProcess&) = delete;

  // Starts home/bin/scoutd with more arguments after the usual ones, behind a command when one
  // is given (such as "ip netns exec NS"), and returns once it has written its port file.
  void Start(const std::vector<std::string>& more = {}, const std::vector<std::string>& command = {}) {
    platform::ChildSpec spec;
    spec.argv = command;
    for (const std::string& arg : {home_ + "/bin/scoutd", std::string("-app_port_file"), PortFile(),
                                   std::string("-app_log_path"), home_ + "/log/scoutd", std::string("-app_data_path"),
                                   home_ + "/data/files.sqlite", std::string("-ppid"), std::to_string(::getpid())})
      spec.argv.push_back(arg);
    spec.argv.insert(spec.argv.end(), more.begin(), more.end());
    spec.working_folder = home_;
    spec.out = spec.err = platform::StdStream::AppendTo(home_ + "/scoutd.out");
    auto child = platform::ChildProcess::Start(spec);
    ASSERT_TRUE(child) << child.error().text;
    child_ = *child;
    // The port is chosen at start-up; scoutd writes it to the port file once it listens.
    ASSERT_TRUE(Eventually([&] { return !ReadText(PortFile()).empty() || !child_->Running(); },
                           std::chrono::seconds(60)))
        << Output();
    const std::string port = ReadText(PortFile());
    ASSERT_TRUE(!port.empty() && port.find_first_not_of("0123456789") == std::string::npos)
        << "port file: \"" << port << "\"\n" << Output();
    port_ = std::stoi(port);
  }

  // "/start" asks for the first full run. The index status says "IndexDocDone" once the run is
  // over: searches made after that see every file of the setup. The replies stay in StartReply
  // and IndexStatus for tests that check them.
  void FirstRun() {
    const Reply started = Post(port_, "/start");
    start_reply_ = started.body;
    ASSERT_EQ(started.status, 200) << started.body;
    ASSERT_TRUE(Eventually(
        [&] {
          index_status_ = Post(port_, "/current_index_status/all").body;
          return index_status_.find(R"("index_status":"IndexDocDone")") != std::string::npos;
        },
        std::chrono::seconds(120)))
        << index_status_ << "\n" << Output();
  }

  int port() const { return port_; }
  // The started process, none before Start.
  platform::ChildProcess* process() const { return child_.get(); }
  int Pid() const { return child_->Pid(); }
  // What scoutd wrote on its console, where its log entries go too.
  std::string Output() const { return ReadText(home_ + "/scoutd.out"); }
  const std::string& StartReply() const { return start_reply_; }
  const std::string& IndexStatus() const { return index_status_; }

  // Ends scoutd and its process group; does nothing when it was not started or is reaped.
  void Kill() {
    if (child_) child_->Kill();
  }

 private:
  std::string PortFile() const { return home_ + "/port"; }

  const std::string home_;
  std::shared_ptr<platform::ChildProcess> child_;
  int port_ = 0;
  std::string start_reply_;
  std::string index_status_;
};

}  // namespace quorvel::testing
