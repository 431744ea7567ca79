// The installed gleand serves only clients of its own account (and root): gleand and its clients
// run as throwaway accounts in child processes, over real HTTP on 127.0.0.1. Needs root.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/eventually.h"
#include "support/installed.h"
#include "support/scratch_dir.h"
#include "util/http/messages.h"
#include "util/http/other_users.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvel::testing;
using ::testing::HasSubstr;

// The installed gleand running as `who` in dir, which who owns.
class GleandAs {
 public:
  GleandAs(const Account& who, const ScratchDir& dir)
      : dir_(dir),
        program_(InstalledProgram("gleand")),
        args_{program_, "-app_port_file", dir / "port", "-app_log_path", dir / "log/gleand_log"},
        stdout_(dir / "stdout"),
        child_(who, [this](int) { Exec(); }) {}

  // The port from the port file, once written; 0 when gleand ended first.
  int Port() {
    Eventually([&] { return !ReadText(dir_ / "port").empty() || ::kill(child_.Pid(), 0) != 0; });
    return std::atoi(ReadText(dir_ / "port").c_str());
  }

  std::string Log() const {
    std::string all;
    for (const auto& e : fs::directory_iterator(dir_ / "log")) all += ReadText(e.path());
    return all;
  }

 private:
  // In the child: only calls that are safe between fork and exec.
  void Exec() {
    std::vector<char*> argv;
    for (auto& a : args_) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int out = ::open(stdout_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (::chdir(dir_.path().c_str()) != 0 || out < 0 || ::dup2(out, 1) != 1) return;
    ::execv(argv[0], argv.data());
  }

  const ScratchDir& dir_;
  std::string program_;
  std::vector<std::string> args_;
  std::string stdout_;
  ChildAs child_;  // last: started once the fields above are set
};

TEST(GleandPeers, ServesOnlyItsOwnAccountAndRoot) {
  if (const std::string why = WhyNoThrowawayAccounts(); !why.empty()) GTEST_SKIP() << why;
  ThrowawayAccount owner;
  ThrowawayAccount other;
  for (bool owned_by_root : {true, false}) {
    SCOPED_TRACE(owned_by_root ? "gleand as root" : "gleand as an account");
    ScratchDir dir;
    owner.Own(dir.path());
    const std::string body = nlohmann::json{{"path", dir.Write("a.txt", "the owner's text")}}.dump();
    GleandAs gleand(owned_by_root ? kRootAccount : owner.account(), dir);
    const int port = gleand.Port();
    ASSERT_GT(port, 0) << "gleand did not start";

    const PeerCase cases[] = {
        {"root", kRootAccount, port, true},
        {"the folder's owner", owner.account(), port, !owned_by_root},
        {"another account", other.account(), port, false},
    };
    for (const auto& c : cases) {
      const std::string reply = ExpectServedOrRefused(c, LoopbackRequest("POST", "/extract", port, body));
      if (c.served) EXPECT_THAT(reply, HasSubstr("the owner's text")) << c.label;
    }
    EXPECT_THAT(gleand.Log(), HasSubstr(std::string(quorvel::http::msg::kOtherUser) + std::to_string(other.uid()) +
                                        " port:" + std::to_string(port)));
  }
}

}  // namespace
