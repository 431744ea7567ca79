// The rule operations on this platform's rule file, in a scratch folder.
#include "sys/firewall/rule_file.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/scratch_dir.h"
#include "sys/firewall/messages.h"
#include "sys/firewall/rule_ops.h"
#include "util/fields/json.h"

namespace quorvel::sys::firewall {
namespace {

using quorvel::testing::ReadText;
using quorvel::testing::ScratchDir;
using quorvel::testing::WriteText;

// Reads the file itself rather than going through RuleFile, so the tests see what was really
// stored. Malformed JSON throws and fails the test.
std::vector<Rule> RulesIn(const std::string& path) {
  auto doc = nlohmann::json::parse(ReadText(path));
  std::vector<Rule> rules;
  for (const auto& j : doc["Rules"]) {
    Rule r;
    fields::FromJson(j, r);
    rules.push_back(r);
  }
  return rules;
}

// Contrasts the two ways to make a rule. FirewallRuleAdd stores what the spec holds, so Enabled,
// which isn't set, ends up false. FirewallRuleCreate fills in its own defaults: inbound, enabled
// and the default profile types.
TEST(RuleFile, AddStoresTheGivenPropertiesAndLeavesTheOthersUnset) {
  ScratchDir dir;
  RuleFile file(dir / "fw");
  FirewallRuleSpec spec;
  spec.LocalPorts = "22243";
  spec.RemoteAddresses = "LocalSubnet";
  spec.Direction = 2;
  spec.Profiles = 1;
  spec.EdgeTraversal = true;
  ASSERT_EQ(FirewallRuleAdd(file, "custom", "a rule", "grp", "/opt/app", kProtocolTcp, spec), true);
  ASSERT_EQ(FirewallRuleCreate(file, "plain", "", "", "", 0, ""), true);

  const auto rules = RulesIn(file.Path());
  ASSERT_EQ(rules.size(), 2u);
  const Rule& custom = rules[0];
  EXPECT_EQ(custom.Name, "custom");
  EXPECT_EQ(custom.Description, "a rule");
  EXPECT_EQ(custom.Grouping, "grp");
  EXPECT_EQ(custom.Applicationname, "/opt/app");
  EXPECT_EQ(custom.Protocol, kProtocolTcp);
  EXPECT_EQ(custom.LocalPorts, "22243");
  EXPECT_EQ(custom.RemoteAddresses, "LocalSubnet");
  EXPECT_EQ(custom.Direction, 2);
  EXPECT_EQ(custom.Profiles, 1);
  EXPECT_FALSE(custom.Enabled);
  EXPECT_TRUE(custom.EdgeTraversal);
  EXPECT_EQ(custom.Action, kActionAllow);
  const Rule& plain = rules[1];
  EXPECT_EQ(plain.LocalPorts, "");  // all ports
  EXPECT_EQ(plain.Protocol, 0);
  EXPECT_EQ(plain.Direction, kDirectionInbound);
  EXPECT_EQ(plain.Profiles, kDefaultProfileTypes);
  EXPECT_TRUE(plain.Enabled);

  struct stat st {};
  ASSERT_EQ(::stat(file.Path().c_str(), &st), 0);
  // The mask keeps the permission bits only; the file must be readable and writable by its owner
  // and by nobody else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(RuleFile, NamesAreExactAndOneDeleteRemovesOneRule) {
  ScratchDir dir;
  RuleFile file(dir / "fw");
  // Nothing to delete is a plain false, not an error, even when the file doesn't exist yet.
  EXPECT_EQ(FirewallRuleDelete(file, "quorvel_lan"), false);
  EXPECT_FALSE(std::filesystem::exists(file.Path())) << "a delete that found nothing wrote the file";

  // Two rules with the same name, one differing only in case, and two entries that aren't proper
  // rules: a numeric name and a bare string.
  WriteText(file.Path(), R"({"CurrentProfileTypes":4,"Rules":[{"Name":"twin"},{"Name":"twin","Custom":1},)"
                         R"({"Name":"Twin"},{"Name":7},"odd"]})");
  // Removes the first "twin" only. The second, marked by Custom, still blocks the create below,
  // while "TWIN" is free because names are compared with case.
  EXPECT_EQ(FirewallRuleDelete(file, "twin"), true);
  auto again = FirewallRuleCreate(file, "twin", "", "", "", 0, "");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text, msg::kExistsByName);
  EXPECT_EQ(FirewallRuleCreate(file, "TWIN", "", "", "", 0, ""), true);

  // What the file held besides the removed rule is kept as it was; the new rule has the
  // file's current profile types.
  const auto doc = nlohmann::json::parse(ReadText(file.Path()));
  EXPECT_EQ(doc["CurrentProfileTypes"], 4);
  // Five entries at first, one removed and one appended, so five again; the kept ones move up and
  // the new rule comes last.
  ASSERT_EQ(doc["Rules"].size(), 5u);
  EXPECT_EQ(doc["Rules"][0], (nlohmann::json{{"Name", "twin"}, {"Custom", 1}}));
  EXPECT_EQ(doc["Rules"][1]["Name"], "Twin");
  EXPECT_EQ(doc["Rules"][2]["Name"], 7);
  EXPECT_EQ(doc["Rules"][3], "odd");
  EXPECT_EQ(doc["Rules"][4]["Name"], "TWIN");
  EXPECT_EQ(doc["Rules"][4]["Profiles"], 4);
}

// Each case must fail for both create and delete. The error text starts with the step that failed,
// and a rule file that was there before must stay byte for byte the same.
TEST(RuleFile, FailuresNameTheirStepAndChangeNothing) {
  ScratchDir dir;
  const std::string not_json = "{\"Rules\": [trailing";
  // A plain file in the place of a parent folder makes creating the folder fail.
  WriteText(dir / "blocker", "a file where the folder should be");
  struct Case {
    const char* label;
    std::string folder;
    std::optional<std::string> content;  // of the rule file, before
    std::string name;
    std::string error_prefix;
  } cases[] = {
      {"empty name", dir / "fw1", std::nullopt, "", msg::kEmptyName},
      {"no folder known", "", std::nullopt, "x", std::string(msg::kCreatePolicy) + msg::kNoFolder},
      {"folder cannot be made", dir / "blocker/fw", std::nullopt, "x", msg::kCreatePolicy},
      {"not a rule file", dir / "fw2", not_json, "x", msg::kGetCurrentProfiles},
      {"rules not a list", dir / "fw3", std::string(R"({"Rules":{}})"), "x", msg::kGetCurrentProfiles},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RuleFile file(c.folder);
    // Only cases with content get their folder made beforehand; the others leave that to the
    // operation under test.
    if (c.content) {
      std::filesystem::create_directories(c.folder);
      WriteText(file.Path(), *c.content);
    }
    auto created = FirewallRuleCreate(file, c.name, "", "", "", kProtocolUdp, "");
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().text.rfind(c.error_prefix, 0), 0u) << created.error().text;
    auto deleted = FirewallRuleDelete(file, c.name);
    ASSERT_FALSE(deleted);
    if (c.content) {
      // The same bad file is reported under another step than for create, which stops at reading
      // the current profiles.
      EXPECT_EQ(deleted.error().text.rfind(msg::kGetRules, 0), 0u) << deleted.error().text;
      EXPECT_EQ(ReadText(file.Path()), *c.content);
    }
  }
}

// Adding a rule means reading the whole file and writing it back, so two unguarded operations
// could overwrite each other's rule. Names such as "r0_0" and "r5_14" are unique, so all 90
// creates must succeed and be found.
TEST(RuleFile, ConcurrentOperationsLoseNoRule) {
  ScratchDir dir;
  constexpr int kThreads = 6, kRulesEach = 15;
  {
    // The threads join when this inner block ends, so the count below is taken after the last
    // write.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&dir, t] {
        RuleFile file(dir / "fw");  // each its own descriptor, as another process would have
        for (int i = 0; i < kRulesEach; ++i)
          EXPECT_EQ(FirewallRuleCreate(file, "r" + std::to_string(t) + "_" + std::to_string(i), "", "", "", 0, ""), true);
      });
    }
  }
  EXPECT_EQ(RulesIn(dir / "fw/firewall-rules.json").size(), static_cast<std::size_t>(kThreads * kRulesEach));
}

// Covers the order of the settings. An empty value counts as unset, a relative config folder is
// passed over, and the trailing slash of "/a/fw/" is dropped.
TEST(RuleFolder, ComesFromTheFirstSettingThatIsSet) {
  const struct {
    const char* label;
    const char* dir;
    const char* config;
    const char* home;
    std::string folder;
  } cases[] = {
      {"own setting first", "/a/fw/", "/cfg", "/home/u", "/a/fw"},
      {"then the user's config folder", "", "/cfg", "/home/u", "/cfg/quorvel"},
      {"a relative config folder does not count", nullptr, "cfg", "/home/u", "/home/u/.config/quorvel"},
      {"then the home folder", nullptr, nullptr, "/home/u", "/home/u/.config/quorvel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A null value removes the variable and an empty string sets it to empty, two different states
    // for the code under test. All three variables are set in each round, so nothing carries over
    // from the case before; the last values stay in the process afterwards.
    auto set = [](const char* name, const char* value) { value ? ::setenv(name, value, 1) : ::unsetenv(name); };
    set("QUORVEL_FIREWALL_DIR", c.dir);
    set("XDG_CONFIG_HOME", c.config);
    set("HOME", c.home);
    EXPECT_EQ(RuleFolder(), c.folder);
  }
}

}  // namespace
}  // namespace quorvel::sys::firewall
