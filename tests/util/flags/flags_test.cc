/*
 * Declares options on a FlagSet, parses argument lists inside the test process and checks the
 * values, the leftover arguments and the exact messages, which follow Go's flag package. Declaring
 * an option returns a pointer, and after Parse the tests read the result through it. Both parsing
 * tests build a new ServiceFlags per case, so a value set by one case cannot reach the next. Parse
 * returns help and errors as a status and a message and leaves the process running.
 */
#include "util/flags/flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/flags/go_syntax.h"

namespace {

using quorvel::flags::FlagSet;
using quorvel::flags::ParseStatus;

// The options of the search service: a realistic set for the layout and the rules.
struct ServiceFlags {
  // Must stay the first member: the ones below are initialised in order of declaration and call
  // into it.
  FlagSet set{"scoutd"};
  const std::string* port_file = set.String("app_port_file", "foo", "app root");
  const std::string* log_path = set.String("app_log_path", "", "app root");
  const std::string* status_path = set.String("app_status_path", "", "app_status_path");
  const std::int64_t* remote_port = set.Int("remote_port", 22243, "app root");
  const std::int64_t* ppid = set.Int("ppid", -1, "app root");
};

// app_port_file is declared before app_log_path but listed after it. An empty string default is
// left out, a text default is quoted and a number is not.
TEST(FlagSet, PrintsTheOptionListInNameOrder) {
  ServiceFlags f;
  EXPECT_EQ(f.set.Usage(),
            "Usage of scoutd:\n"
            "  -app_log_path string\n"
            "    \tapp root\n"
            "  -app_port_file string\n"
            "    \tapp root (default \"foo\")\n"
            "  -app_status_path string\n"
            "    \tapp_status_path\n"
            "  -ppid int\n"
            "    \tapp root (default -1)\n"
            "  -remote_port int\n"
            "    \tapp root (default 22243)\n");
}

struct Accepted {
  std::vector<std::string> args;
  std::string log_path;
  std::int64_t ppid;
  std::vector<std::string> rest;
};

TEST(FlagSet, AcceptsEveryWayOfGivingAValue) {
  // The value begins after the first "=", so "/a=b" keeps its own. A prefix sets the base: 017 is
  // 1 * 8 + 7 = 15 and 0x1F is 31. Parsing stops at the first argument that is no option; "--" is
  // swallowed there, while a single "-" stays among the rest.
  const Accepted cases[] = {
      {{}, "", -1, {}},
      {{"-app_log_path", "/var/log/x", "-ppid", "42"}, "/var/log/x", 42, {}},
      {{"--app_log_path=/a=b", "--ppid=-7"}, "/a=b", -7, {}},
      {{"-app_log_path="}, "", -1, {}},
      {{"-app_log_path", "-ppid"}, "-ppid", -1, {}},  // the next argument is the value, whatever it looks like
      {{"-ppid", "1", "-ppid", "2"}, "", 2, {}},      // the last one wins
      {{"-ppid", "0x1F"}, "", 31, {}},
      {{"-ppid", "0o17"}, "", 15, {}},
      {{"-ppid", "017"}, "", 15, {}},
      {{"-ppid", "0b101"}, "", 5, {}},
      {{"-ppid", "1_000"}, "", 1000, {}},
      {{"-ppid", "+5"}, "", 5, {}},
      {{"-ppid", "-9223372036854775808"}, "", INT64_MIN, {}},
      {{"-ppid", "3", "rest", "-app_log_path", "x"}, "", 3, {"rest", "-app_log_path", "x"}},
      {{"-ppid", "3", "--", "-app_log_path", "x"}, "", 3, {"-app_log_path", "x"}},
      {{"-", "-ppid", "3"}, "", -1, {"-", "-ppid", "3"}},
  };
  for (const auto& c : cases) {
    ServiceFlags f;
    const auto r = f.set.Parse(c.args);
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ASSERT_EQ(r.status, ParseStatus::Ok) << r.message;
    EXPECT_EQ(*f.log_path, c.log_path);
    EXPECT_EQ(*f.ppid, c.ppid);
    EXPECT_EQ(f.set.Args(), c.rest);
    // Options that were not given keep their defaults.
    EXPECT_EQ(*f.port_file, "foo");
    EXPECT_EQ(*f.remote_port, 22243);
  }
}

struct Refused {
  std::vector<std::string> args;
  ParseStatus status;
  std::string first_line;  // empty for help, which prints only the option list
};

TEST(FlagSet, RefusesBadArgumentsWithGoMessages) {
  // A leading 0 means octal, so the 8 in "08" is a parse error. Underscores must stand singly and
  // not in front. 9223372036854775808 is one above the largest 64-bit value, hence "out of range"
  // and not "parse error". Messages name an unknown option with one dash even when two were typed.
  const Refused cases[] = {
      {{"-h"}, ParseStatus::Help, ""},
      {{"-help"}, ParseStatus::Help, ""},
      {{"--help"}, ParseStatus::Help, ""},
      {{"--h=1"}, ParseStatus::Help, ""},
      {{"-ppid", "1", "-x"}, ParseStatus::Error, "flag provided but not defined: -x"},
      {{"--nope=1"}, ParseStatus::Error, "flag provided but not defined: -nope"},
      {{"-ppid", "abc"}, ParseStatus::Error, "invalid value \"abc\" for flag -ppid: parse error"},
      {{"-ppid="}, ParseStatus::Error, "invalid value \"\" for flag -ppid: parse error"},
      {{"-ppid", "1.5"}, ParseStatus::Error, "invalid value \"1.5\" for flag -ppid: parse error"},
      {{"-ppid", "08"}, ParseStatus::Error, "invalid value \"08\" for flag -ppid: parse error"},
      {{"-ppid", "1__0"}, ParseStatus::Error, "invalid value \"1__0\" for flag -ppid: parse error"},
      {{"-ppid", "_1"}, ParseStatus::Error, "invalid value \"_1\" for flag -ppid: parse error"},
      {{"-ppid", "9223372036854775808"}, ParseStatus::Error,
       "invalid value \"9223372036854775808\" for flag -ppid: value out of range"},
      {{"-ppid", "99999999999999999999999"}, ParseStatus::Error,
       "invalid value \"99999999999999999999999\" for flag -ppid: value out of range"},
      {{"-ppid", "a\"b\n\x01\xff"}, ParseStatus::Error,
       "invalid value \"a\\\"b\\n\\x01\\xff\" for flag -ppid: parse error"},
      {{"-ppid"}, ParseStatus::Error, "flag needs an argument: -ppid"},
      {{"---ppid"}, ParseStatus::Error, "bad flag syntax: ---ppid"},
      {{"-=1"}, ParseStatus::Error, "bad flag syntax: -=1"},
  };
  for (const auto& c : cases) {
    ServiceFlags f;
    const auto r = f.set.Parse(c.args);
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.ExitCode(), c.status == ParseStatus::Help ? 0 : 2);
    // An error puts its line in front of the option list; help is the list alone.
    const std::string expected = c.first_line.empty() ? f.set.Usage() : c.first_line + "\n" + f.set.Usage();
    EXPECT_EQ(r.message, expected);
  }
}

TEST(GoQuote, KeepsValidUtf8AndEscapesTheRest) {
  EXPECT_EQ(quorvel::flags::GoQuote("日志\t\\"), "\"日志\\t\\\\\"");
  // \xc2\x85 is well-formed but not printable, so it is escaped as a character, whereas the cut
  // \xe6\x97 is escaped byte by byte.
  EXPECT_EQ(quorvel::flags::GoQuote("\xc2\x85\xe6\x97"), "\"\\u0085\\xe6\\x97\"");  // C1 control, cut sequence
  EXPECT_EQ(quorvel::flags::GoQuote("\xed\xa0\x80"), "\"\\xed\\xa0\\x80\"");         // a surrogate is not UTF-8
}

TEST(FlagSet, RefusesToDeclareANameTwice) {
  FlagSet set("p");
  set.Int("ppid", -1, "app root");
  // The name alone decides; the different type of the second option does not help.
  EXPECT_THROW(set.String("ppid", "", "app root"), std::logic_error);
}

}  // namespace
