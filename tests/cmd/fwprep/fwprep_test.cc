// The installed fwprep as a real child process, copied into a scratch install folder so that its
// target program and its log are the test's own; its rule file and the home folder are scratch
// folders too.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "support/installed.h"
#include "support/scratch_dir.h"
#include "sys/firewall/rule.h"
#include "util/fields/json.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using sys::firewall::Rule;
using testing::ReadText;
using testing::WriteText;

// One finished run. The status stays -1 when the child could not be started, and is also -1 when
// waiting for it gives no exit status.
struct Outcome {
  int status = -1;
  std::string out;
};

// Gives each test its own install folder, home and rule folder, and runs the copied program in
// them.
class Fwprep : public ::testing::Test {
 protected:
  // The rule folder is deliberately not created here: a test that needs rules beforehand makes it,
  // and the unknown-option test relies on its absence. The two variables are set in the test
  // process, before a child is started, so that the child sees the scratch folders.
  void SetUp() override {
    fs::create_directories(dir_ / "install/bin");
    fs::create_directories(home_);
    fs::copy_file(testing::InstalledProgram("fwprep"), dir_ / "install/bin/fwprep");
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("QUORVEL_FIREWALL_DIR", rule_folder_.c_str(), 1);
  }

  // Runs fwprep to its end and returns what it printed. Output is appended to a file, so the file
  // is removed after reading; otherwise a second run in the same test would return the first run's
  // lines too.
  Outcome Start(const std::vector<std::string>& args) {
    platform::ChildSpec spec;
    spec.argv = {dir_ / "install/bin/fwprep"};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.working_folder = scratch_.path();
    spec.out = platform::StdStream::AppendTo(dir_ / "stdout");
    auto child = platform::ChildProcess::Start(spec);
    EXPECT_TRUE(child);
    Outcome run;
    if (child) run.status = (*child)->Wait().value_or(-1);
    run.out = ReadText(dir_ / "stdout");
    fs::remove(dir_ / "stdout");
    return run;
  }

  // Reads the rules back in file order, which the tests index into. A rule file that is not JSON
  // makes parse throw and fails the test.
  std::vector<Rule> Rules() const {
    std::vector<Rule> rules;
    const auto doc = nlohmann::json::parse(ReadText(RuleFile()));
    for (const auto& j : doc["Rules"]) {
      Rule r;
      fields::FromJson(j, r);
      rules.push_back(r);
    }
    return rules;
  }

  std::string RuleFile() const { return rule_folder_ / "firewall-rules.json"; }
  // Joins all log files in whatever order the folder lists them, so callers only search the result
  // for a piece of text.
  std::string Log() const {
    std::string all;
    for (const auto& e : fs::directory_iterator(dir_ / "install/log")) all += ReadText(e.path());
    return all;
  }

  // Must stay the first member: the paths below are initialised from it in order of declaration.
  testing::ScratchDir scratch_;
  fs::path dir_ = scratch_.path();
  fs::path home_ = dir_ / "home";
  fs::path rule_folder_ = dir_ / "firewall";
  // The program the rules should name. No test creates it; the path is only compared as text.
  std::string target_ = dir_ / "install/bin/scoutd";
};

// The rule fwprep should write, with the values common to both rules filled in. Fields not set
// here are expected to keep their defaults.
Rule WantedRule(const std::string& name, const std::string& description, std::int32_t protocol,
              const std::string& target, std::int32_t profiles) {
  Rule r;
  r.Name = name;
  r.Description = description;
  r.Grouping = "quorvel";
  r.Applicationname = target;
  r.Protocol = protocol;
  r.Enabled = true;
  r.Profiles = profiles;
  r.Action = 1;
  r.Direction = 1;
  return r;
}

// Compares through JSON, so that a mismatch prints every encoded field by name.
void ExpectRule(const Rule& got, const Rule& want) {
  EXPECT_EQ(fields::ToJson(got), fields::ToJson(want));
}

TEST_F(Fwprep, MakesTheTwoRulesAndRecordsTheLocationAgainOnEveryRun) {
  const std::string location = home_ / "quorvel_current_loc.txt";
  const std::string elsewhere = dir_ / "a folder with blanks/loc.txt";
  fs::create_directories(dir_ / "a folder with blanks");
  // The first run writes the default LocationFile; the second, the one it is given.
  const struct {
    std::vector<std::string> args;
    std::string location;
  } runs[] = {{{}, location}, {{"--app_config_path", elsewhere}, elsewhere}};
  for (const auto& r : runs) {
    SCOPED_TRACE(r.location);
    const Outcome run = Start(r.args);
    EXPECT_EQ(run.status, 0);
    // The first output line lists the arguments in brackets, joined by single blanks and without
    // quoting, so the blanks in the second run's path appear as they are.
    std::string args_line = "[" + dir_.string() + "/install/bin/fwprep";
    for (const auto& a : r.args) args_line += " " + a;
    EXPECT_EQ(run.out, args_line + "]\nfirewall remote: true <nil>\nfirewall p2p: true <nil>\n");
    EXPECT_EQ(ReadText(r.location), target_);  // no line end
    const auto rules = Rules();
    // Still two after the second run: the rules of the first run are replaced, not added to.
    ASSERT_EQ(rules.size(), 2u) << ReadText(RuleFile());
    ExpectRule(rules[0], WantedRule("quorvel_lan", "quorvel lan share search ", 6, target_, 2));
    ExpectRule(rules[1], WantedRule("quorvel_p2p", "quorvel p2p udp share search ", 17, target_, 2));
  }
  struct stat st {};
  ASSERT_EQ(::stat(RuleFile().c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(Log().find("firewall p2p:true <nil>"), std::string::npos) << Log();
}

TEST_F(Fwprep, ReplacesItsOlderRulesAndKeepsEveryOtherRule) {
  fs::create_directories(rule_folder_);
  const nlohmann::json other = {{"Name", "other"}, {"Protocol", 6}, {"Custom", "kept"}};
  // Differs from fwprep's own rule name only in its first letter, so it has to survive: names are
  // matched by case.
  const nlohmann::json other_case = {{"Name", "Quorvel_p2p"}, {"Applicationname", "/old/scoutd"}};
  WriteText(RuleFile(), nlohmann::json{{"CurrentProfileTypes", 4},
                                       {"Rules",
                                        {{{"Name", "quorvel_lan"}, {"Applicationname", "/old/scoutd"}},
                                         other,
                                         {{"Name", "quorvel_p2p"}, {"Applicationname", "/old/scoutd"}},
                                         other_case}}}
                            .dump());
  EXPECT_EQ(Start({}).status, 0);

  const auto doc = nlohmann::json::parse(ReadText(RuleFile()));
  // Four before and four after: the two old rules go, the two others move up in their order, and
  // the new ones follow at the end.
  ASSERT_EQ(doc["Rules"].size(), 4u) << doc.dump();
  EXPECT_EQ(doc["Rules"][0], other);
  EXPECT_EQ(doc["Rules"][1], other_case);
  const auto rules = Rules();
  // The profiles value is 4 here, taken from CurrentProfileTypes in the file, where the test
  // without a prior file expects 2.
  ExpectRule(rules[2], WantedRule("quorvel_lan", "quorvel lan share search ", 6, target_, 4));
  ExpectRule(rules[3], WantedRule("quorvel_p2p", "quorvel p2p udp share search ", 17, target_, 4));
}

TEST_F(Fwprep, ARuleThatCannotBeMadeIsReportedAndTheLocationIsStillRecorded) {
  fs::create_directories(rule_folder_);
  const std::string not_rules = "[\"not a rule file\"]";
  const struct {
    const char* label;
    std::string rules_before;
    std::string out;        // after the argument line
    std::string rules_after;  // byte for byte; empty: see apps_after
    std::vector<std::string> apps_after;  // the rules' programs, when rules_after is empty
  } cases[] = {
      // Deleting removes one of two equally named rules; the other keeps the name taken.
      {"name taken twice",
       R"({"Rules":[{"Name":"quorvel_lan","Applicationname":"/a"},{"Name":"quorvel_lan","Applicationname":"/b"}]})",
       "firewall remote: false firewallRule Exists By Name\nfirewall p2p: true <nil>\n", "", {"/b", target_}},
      // A file that is not a rule file is left as it is.
      {"not a rule file", not_rules,
       "firewall remote: false failed to get CurrentProfiles: read " + RuleFile() +
           ": not a firewall rule file\nfirewall p2p: false failed to get CurrentProfiles: read " + RuleFile() +
           ": not a firewall rule file\n",
       not_rules, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteText(RuleFile(), c.rules_before);
    // Removes what the previous case recorded, so that the check below can only pass on this run's
    // own write.
    fs::remove(home_ / "quorvel_current_loc.txt");
    const Outcome run = Start({});
    EXPECT_EQ(run.status, 0);
    // Skips the argument line, which the first test covers.
    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1), c.out);
    EXPECT_EQ(ReadText(home_ / "quorvel_current_loc.txt"), target_);
    if (!c.rules_after.empty()) {
      EXPECT_EQ(ReadText(RuleFile()), c.rules_after);
      continue;
    }
    std::vector<std::string> apps;
    for (const Rule& r : Rules()) apps.push_back(r.Applicationname);
    // For the doubled name, the entry for "/a" is deleted and "/b" stays, which blocks the new LAN
    // rule. The p2p rule is still added, giving "/b" and then the target.
    EXPECT_EQ(apps, c.apps_after);
  }
}

TEST_F(Fwprep, DoesNotFollowALinkAtTheLocationFile) {
  WriteText(dir_ / "victim", "precious");
  const struct {
    const char* label;
    std::string link_target;
  } cases[] = {{"link to a file", dir_ / "victim"}, {"dangling link", dir_ / "nowhere/made"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string location = dir_ / "loc-link";
    // In the second round this removes the regular file that the first run put in place of the
    // link; symlink fails if the name exists.
    fs::remove(location);
    ASSERT_EQ(::symlink(c.link_target.c_str(), location.c_str()), 0);
    EXPECT_EQ(Start({"-app_config_path=" + location}).status, 0);
    // symlink_status looks at the name itself. A plain status would follow a link that was left in
    // place and report its target as a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(location)));
    EXPECT_EQ(ReadText(location), target_);
  }
  EXPECT_EQ(ReadText(dir_ / "victim"), "precious");
  // Following the dangling link would have needed this folder, so its absence shows that nothing
  // was made at the far end.
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

TEST_F(Fwprep, ALocationFileThatCannotBeWrittenIsReported) {
  const std::string location = dir_ / "missing/loc.txt";
  const Outcome run = Start({"--app_config_path", location});
  EXPECT_EQ(run.status, 0);
  // The failure comes after both rule lines: the rules are made first and are not undone, and the
  // exit status stays 0.
  EXPECT_NE(run.out.find("firewall p2p: true <nil>\nwrite fail\n"), std::string::npos) << run.out;
  EXPECT_NE(Log().find("write fail:" + location), std::string::npos) << Log();
}

TEST_F(Fwprep, AnUnknownOptionEndsItBeforeAnyRuleIsTouched) {
  const Outcome run = Start({"-bogus"});
  EXPECT_EQ(run.status, 2);
  // Holds only because SetUp leaves the rule folder uncreated.
  EXPECT_FALSE(fs::exists(rule_folder_));
  EXPECT_FALSE(fs::exists(home_ / "quorvel_current_loc.txt"));
}

}  // namespace
}  // namespace quorvel
