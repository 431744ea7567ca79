// The hand-off's decision, with a recorder in place of the elevated start; the installed
// programs' test runs the real start (tests/cmd/scoutd/firewall_hand_off_test.cc).
#include "sys/admin_hand_off.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "support/scratch_dir.h"
#include "util/log/log.h"

namespace quorvel::sys {
namespace {

using quorvel::testing::ReadText;
using quorvel::testing::ScratchDir;
using quorvel::testing::WriteText;

// What the recorder saw of one elevated start: the arguments and the working folder.
struct Start {
  std::vector<std::string> argv;
  std::string folder;
};

// Joins the content of all entries directly in the folder. Their order is unspecified, so callers
// may only search the result for pieces, not rely on sequence.
std::string AllLog(const std::string& folder) {
  std::string all;
  for (const auto& e : std::filesystem::directory_iterator(folder)) all += ReadText(e.path());
  return all;
}

// Each case prepares a location file, runs the decision with a recording start_elevated, then
// checks both the recorded starts and the log. The start is skipped only when a regular file holds
// exactly the program's path.
TEST(CheckRequiredPermissionByAdminCmd, StartsTheSetUpUnlessTheLocationFileHoldsThisProgram) {
  ScratchDir dir;
  // The blank in the folder name shows that paths reach the helper as whole arguments. The program
  // itself is never created; only its path is used.
  const std::string program = dir / "my app/bin/scoutd";
  WriteText(dir / "same", program);
  ASSERT_EQ(::symlink((dir / "same").c_str(), (dir / "link-to-same").c_str()), 0);
  // The comparison is exact: one added line feed or one missing last letter already leads to a
  // start. A link leads to a start even though its target holds the right path.
  const struct {
    const char* label;
    std::optional<std::string> content;  // of the LocationFile; none: no file
    bool link_to_same = false;           // the LocationFile is a link to a file holding the path
    bool started;
  } cases[] = {
      {"no LocationFile", std::nullopt, false, true},
      {"this program", program, false, false},
      {"this program and a line feed", program + "\n", false, true},
      {"another copy of the program", dir / "moved/bin/scoutd", false, true},
      {"a prefix of the path", program.substr(0, program.size() - 1), false, true},
      {"a link to a file holding this program", std::nullopt, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh home per case, so the log and the location file of one case can't satisfy the checks
    // of the next.
    ScratchDir home;
    const std::string location = home / "quorvel_current_loc.txt";
    if (c.content) WriteText(location, *c.content);
    if (c.link_to_same) ASSERT_EQ(::symlink((dir / "same").c_str(), location.c_str()), 0);
    log::InitLog(home / "log/scoutd", true, false);
    std::vector<Start> starts;
    CheckRequiredPermissionByAdminCmd(HandOffDeps{
        .program_path = program,
        .location_file = location,
        .remote_port = "36100",
        .start_elevated = [&starts](const std::vector<std::string>& argv, const std::string& folder) -> Expected<void> {
          starts.push_back({argv, folder});
          return {};
        }});
    // Read after the call returns, since both branches below look for entries written during it.
    const std::string logged = AllLog(home / "log");
    if (!c.started) {
      EXPECT_TRUE(starts.empty());
      EXPECT_NE(logged.find("already init appPath:" + program), std::string::npos) << logged;
      continue;
    }
    ASSERT_EQ(starts.size(), 1u);
    // The LocationFile path is one argument whatever it holds; the program folder is the
    // working folder.
    EXPECT_EQ(starts[0].argv,
              (std::vector<std::string>{dir / "my app/bin/fwprep", "--app_config_path", location}));
    EXPECT_EQ(starts[0].folder, dir / "my app/bin");
    // The log path is in a folder beside bin, derived from the program path: ".../my
    // app/bin/scoutd" gives ".../my app/log/init_log.txt". The last entry is made a std::string so
    // that the whole list has one element type.
    for (const std::string& entry :
         {"appLogPath:" + dir / "my app/log/init_log.txt", "appPath:" + program, "appConfigPath:" + location,
          "exepath:" + dir / "my app/bin/fwprep", std::string("serverinfo.RemoteServPort:36100")})
      EXPECT_NE(logged.find(entry), std::string::npos) << entry << "\n" << logged;
    EXPECT_EQ(logged.find("already init"), std::string::npos);
  }
}

// No location file exists here, so a start is attempted and fails. The call must still return
// normally, with the failure's text in the log after "exeinfo:".
TEST(CheckRequiredPermissionByAdminCmd, AFailedStartIsOnlyLogged) {
  ScratchDir home;
  log::InitLog(home / "log/scoutd", true, false);
  CheckRequiredPermissionByAdminCmd(HandOffDeps{
      .program_path = home / "bin/scoutd",
      .location_file = home / "quorvel_current_loc.txt",
      .remote_port = "22243",
      .start_elevated = [](const std::vector<std::string>&, const std::string&) -> Expected<void> {
        return Fail("spawn: No such file or directory");
      }});
  EXPECT_NE(AllLog(home / "log").find("exeinfo:spawn: No such file or directory"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::sys
