// scoutd hands the firewall set-up to the fwprep beside it once per install location: the
// installed programs as real child processes, the home folder and the rule folder in scratch.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "datastore/create_stores.h"
#include "platform/process.h"
#include "support/eventually.h"
#include "support/installed.h"
#include "support/scratch_dir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using testing::Eventually;
using testing::ReadText;

class FirewallHandOff : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("QUORVEL_FIREWALL_DIR", (dir_ / "firewall").c_str(), 1);
    ASSERT_TRUE(datastore::CreateStores(dir_ / "data", testing::kDistBin));
  }
  void TearDown() override {
    if (scoutd_) scoutd_->Kill();
  }

  // Starts scoutd (killing the one before); its standard output, where it copies its log,
  // goes to the file of that name.
  void StartScoutd(const std::string& program, const std::string& out) {
    if (scoutd_) scoutd_->Kill();
    platform::ChildSpec spec;
    spec.argv = {program, "-app_data_path", dir_ / "data/files.sqlite", "-app_log_path", dir_ / "log/scoutd",
                 "-app_port_file", dir_ / "port", "-remote_port", "36210", "-ppid", std::to_string(::getpid())};  // ends with the test
    spec.working_folder = dir_;
    spec.out = platform::StdStream::AppendTo(dir_ / out);
    auto child = platform::ChildProcess::Start(spec);
    ASSERT_TRUE(child);
    scoutd_ = *child;
  }

  bool LocationIs(const std::string& program) const { return ReadText(home_ / "quorvel_current_loc.txt") == program; }

  // The programs that the rules of the rule file are for.
  std::vector<std::string> RulePrograms() const {
    std::vector<std::string> apps;
    const auto doc = nlohmann::json::parse(ReadText(dir_ / "firewall/firewall-rules.json"));
    for (const auto& r : doc["Rules"])
      apps.push_back(r["Name"].get<std::string>() + " " + r["Applicationname"].get<std::string>());
    return apps;
  }

  testing::ScratchDir scratch_;
  fs::path dir_ = scratch_.path();
  fs::path home_ = dir_ / "home";
  std::shared_ptr<platform::ChildProcess> scoutd_;
};

TEST_F(FirewallHandOff, RunsTheSetUpOncePerInstallLocation) {
  const std::string installed = testing::InstalledProgram("scoutd");
  StartScoutd(installed, "first.out");
  ASSERT_TRUE(Eventually([&] { return LocationIs(installed); })) << ReadText(dir_ / "first.out");
  EXPECT_EQ(RulePrograms(), (std::vector<std::string>{"quorvel_lan " + installed, "quorvel_p2p " + installed}));
  const std::string first = ReadText(dir_ / "first.out");
  EXPECT_NE(first.find("exepath:" + testing::InstalledProgram("fwprep")), std::string::npos) << first;
  EXPECT_NE(first.find("serverinfo.RemoteServPort:36210"), std::string::npos) << first;

  // The same place again: the hand-off stops at the LocationFile, before any start.
  StartScoutd(installed, "second.out");
  ASSERT_TRUE(Eventually([&] {
    return ReadText(dir_ / "second.out").find("already init appPath:" + installed) != std::string::npos;
  })) << ReadText(dir_ / "second.out");
  EXPECT_EQ(ReadText(dir_ / "second.out").find("CheckRequiredPermissionByAdminCmd:4"), std::string::npos);

  // A copy of the installed programs in another folder is another location.
  const fs::path moved = dir_ / "moved copy/bin";
  fs::create_directories(moved);
  for (const char* name : {"scoutd", "fwprep", "simple.so"}) fs::copy_file(testing::InstalledProgram(name), moved / name);
  fs::copy(testing::InstalledProgram("dict"), moved / "dict", fs::copy_options::recursive);
  StartScoutd(moved / "scoutd", "moved.out");
  ASSERT_TRUE(Eventually([&] { return LocationIs(moved / "scoutd"); })) << ReadText(dir_ / "moved.out");
  EXPECT_EQ(RulePrograms(), (std::vector<std::string>{"quorvel_lan " + (moved / "scoutd").string(),
                                                      "quorvel_p2p " + (moved / "scoutd").string()}));
}

}  // namespace
}  // namespace quorvel
