// Runs the installed scoutd as a real child process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "datastore/create_stores.h"
#include "platform/process.h"
#include "support/installed.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string kBin = quorvel::testing::kDistBin;

std::string Slurp(const fs::path& p) { return quorvel::testing::ReadText(p.string()); }

// What one run of scoutd left behind. The status stays -1 when the process was killed or when no
// exit status could be had.
struct Outcome {
  bool exited = false;
  int status = -1;
  std::string out, err;
};

class Scoutd : public ::testing::Test {
 protected:
  void SetUp() override {
    // scoutd starts the fwprep beside it, which writes into the home and the rule folder.
    ::setenv("HOME", dir_.c_str(), 1);
    ::setenv("QUORVEL_FIREWALL_DIR", (dir_ / "firewall").c_str(), 1);
    // A fatal failure here keeps the test body from running without its databases.
    ASSERT_TRUE(quorvel::datastore::CreateStores(data_.string(), kBin));
  }

  // Starts scoutd with its working folder in the test folder and waits at most `wait` for it to
  // end; a scoutd still running then is killed and reported as not exited.
  Outcome Run(const std::vector<std::string>& args, std::chrono::seconds wait,
              const std::string& program = kBin + "/scoutd") {
    quorvel::platform::ChildSpec spec;
    spec.argv = {program};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.working_folder = dir_.string();
    // Both streams are appended to, so a second Run in the same test adds to the text of the
    // first. Tests that loop over cases remove the stderr file after each one.
    spec.out = quorvel::platform::StdStream::AppendTo((dir_ / "stdout").string());
    spec.err = quorvel::platform::StdStream::AppendTo((dir_ / "stderr").string());
    auto child = quorvel::platform::ChildProcess::Start(spec);
    EXPECT_TRUE(child);
    Outcome o;
    // The steady clock keeps the limit right even if the system time is changed during the run.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while ((*child)->Running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The state is asked for again instead of using the reason the loop ended, so a process that
    // finishes just at the deadline still counts as exited.
    if ((*child)->Running()) {
      (*child)->Kill();
    } else {
      o.exited = true;
      o.status = (*child)->Wait().value_or(-1);
    }
    // Read only after the process has ended or been killed, so that what it wrote before then is
    // in the files.
    o.out = Slurp(dir_ / "stdout");
    o.err = Slurp(dir_ / "stderr");
    return o;
  }

  std::string DataPath() const { return (data_ / "files.sqlite").string(); }

  // The order of these three fields matters: dir_ is initialised from scratch_ and data_ from
  // dir_, and members are initialised in the order of their declaration.
  quorvel::testing::ScratchDir scratch_;
  fs::path dir_ = scratch_.path();
  fs::path data_ = dir_ / "data";
};

// A command line that scoutd must refuse or answer at once, with the exit status and a piece of
// text that its standard error must contain.
struct BadStart {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* err;
};

TEST_F(Scoutd, BadCommandLinesEndWithTheirStatusBeforeAnyLogExists) {
  const BadStart cases[] = {
      {"unknown option", {"-bogus", "1"}, 2, "flag provided but not defined: -bogus"},
      {"bad integer", {"--ppid=abc"}, 2, "invalid value \"abc\" for flag -ppid"},
      {"bad remote port", {"-remote_port", "x"}, 2, "invalid value \"x\" for flag -remote_port"},
      {"help", {"-help"}, 0, "-app_data_path"},
  };
  for (const auto& c : cases) {
    // The log option is valid and stands before the bad one, so a logger opened while the options
    // are still being read would create the logs folder and fail the checks below.
    std::vector<std::string> args = {"-app_log_path", (dir_ / "logs" / "scoutd").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome o = Run(args, std::chrono::seconds(30));
    ASSERT_TRUE(o.exited) << c.name;
    EXPECT_EQ(o.status, c.status) << c.name;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << c.name << ": " << o.err;
    // Neither the folder of the given prefix nor a log folder in the working folder may appear.
    EXPECT_FALSE(fs::exists(dir_ / "logs")) << c.name;
    EXPECT_FALSE(fs::exists(dir_ / "log")) << c.name;
    // Otherwise the next case could find its text in the output of this one.
    fs::remove(dir_ / "stderr");
  }
}

// Start-up must fail with a non-zero status and name the missing part on standard error, whichever
// of the databases or tokenizer files is absent.
TEST_F(Scoutd, MissingDatabasesOrTokenizerAbortStartUp) {
  // Gone for all four cases, not just the second. The tokenizer cases therefore expect their own
  // message even though the image store is missing too.
  fs::remove(data_ / "image.sqlite");
  // scoutd looks for its tokenizer files beside its own program, so copying it into otherwise bare
  // folders takes them away without touching the installed ones. The first folder gets neither
  // simple.so nor dict, the second only simple.so.
  const fs::path no_ext = dir_ / "bin-no-ext", no_dict = dir_ / "bin-no-dict";
  fs::create_directories(no_ext);
  fs::create_directories(no_dict);
  fs::copy_file(kBin + "/scoutd", no_ext / "scoutd");
  fs::copy_file(kBin + "/scoutd", no_dict / "scoutd");
  fs::copy_file(kBin + "/simple.so", no_dict / "simple.so");

  struct Case {
    const char* name;
    std::string program, data_path, err;
  } cases[] = {
      {"missing data folder", kBin + "/scoutd", (dir_ / "nowhere" / "files.sqlite").string(), "files.sqlite"},
      {"missing image store", kBin + "/scoutd", DataPath(), "image.sqlite"},
      {"missing simple.so", (no_ext / "scoutd").string(), DataPath(), "simple"},
      {"missing dict folder", (no_dict / "scoutd").string(), DataPath(), "dict"},
  };
  for (const auto& c : cases) {
    Outcome o = Run({"-app_data_path", c.data_path, "-app_log_path", (dir_ / "logs" / "s").string()},
                    std::chrono::seconds(30), c.program);
    ASSERT_TRUE(o.exited) << c.name;
    // The exact status is left open; only success is ruled out.
    EXPECT_NE(o.status, 0) << c.name;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << c.name << ": " << o.err;
    fs::remove(dir_ / "stderr");
  }
}

// Follows a whole short life of the service: it starts, logs its settings, finds that its parent
// is gone and ends with status 0.
TEST_F(Scoutd, EndsWithStatusZeroWhenItsParentIsGone) {
  auto parent = quorvel::platform::ChildProcess::Start({{"/bin/true"}});
  ASSERT_TRUE(parent);
  (*parent)->Wait();
  // The child has been waited for, so its id belongs to no process when scoutd looks for it.
  const std::string ppid = std::to_string((*parent)->Pid());
  const std::string log_prefix = (dir_ / "logs" / "scoutd").string();

  Outcome o = Run({"-app_data_path", DataPath(), "-app_log_path", log_prefix, "-ppid", ppid},
                  std::chrono::seconds(60));
  ASSERT_TRUE(o.exited);
  EXPECT_EQ(o.status, 0);
  // The argument line comes first, then the log entries copied to standard output.
  const std::string first_line = o.out.substr(0, o.out.find('\n'));
  // The line is the argument list in square brackets, joined by single spaces. It has to repeat
  // the arguments of the Run call above in the same order, so change both together.
  EXPECT_EQ(first_line, "[" + kBin + "/scoutd -app_data_path " + DataPath() + " -app_log_path " + log_prefix +
                            " -ppid " + ppid + "]");
  EXPECT_NE(o.out.find("appData:" + DataPath()), std::string::npos);
  bool all_file = false;
  for (const auto& e : fs::directory_iterator(dir_ / "logs")) {
    // rfind with position 0 tests for a prefix. The name is made of the last part of the log
    // prefix, "scoutd", and "_all.".
    if (e.path().filename().string().rfind("scoutd_all.", 0) == 0) {
      all_file = true;
      EXPECT_NE(Slurp(e.path()).find("appData:" + DataPath()), std::string::npos);
    }
  }
  // Without this flag the loop would pass even if no such log file existed.
  EXPECT_TRUE(all_file);
  EXPECT_FALSE(fs::exists(dir_ / "log"));  // the logger makes only the folders of its prefix
}

TEST_F(Scoutd, WithoutAParentItKeepsServing) {
  // Long enough for several parent checks; the service must still be there.
  Outcome o = Run({"-app_data_path", DataPath(), "-app_log_path", (dir_ / "logs" / "s").string(), "-ppid", "0"},
                  std::chrono::seconds(5));
  // Not exited means that Run reached its five seconds and had to kill the process.
  EXPECT_FALSE(o.exited) << o.err;
}

}  // namespace

namespace {

TEST_F(Scoutd, AParentIdBeyondAnyProcessIdCountsAsGone) {
  // 2^32 + 1 must not wrap round to process 1, which always exists.
  Outcome o = Run({"-app_data_path", DataPath(), "-app_log_path", (dir_ / "logs" / "s").string(), "-ppid",
                   "4294967297"},
                  std::chrono::seconds(60));
  // Were the id cut to 32 bits, 4294967297 would become 1, scoutd would see a living parent and
  // Run would kill it after 60 seconds, leaving exited false.
  ASSERT_TRUE(o.exited) << o.err;
  EXPECT_EQ(o.status, 0);
}

}  // namespace
