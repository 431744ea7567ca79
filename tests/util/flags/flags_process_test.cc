/*
 * Starts the probe program as a real child with various arguments and compares its exit status and
 * both outputs, because ParseOrExit can end the process and so cannot be watched from inside the
 * test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/common/run_child.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

struct Invocation {
  std::vector<std::string> args;
  int exit_code;
  std::string out;
  std::string err_start;  // empty: nothing on standard error
};

TEST(FlagsProcess, ExitsWithGoStatusesAndKeepsStandardOutputClean) {
  const std::string usage = std::string("Usage of ") + FLAGS_PROBE + ":\n  -app_log_path string\n";
  // In the third run help comes first, so the bad -ppid value behind it is not reached and the
  // status stays 0.
  const Invocation runs[] = {
      {{"-app_log_path", "x", "--ppid=7", "extra"}, 0, "app_log_path=x ppid=7\n", ""},
      {{"-h"}, 0, "", usage},
      {{"--help", "-ppid", "bad"}, 0, "", usage},
      {{"-nope"}, 2, "", "flag provided but not defined: -nope\n" + usage},
      {{"-ppid", "abc"}, 2, "", "invalid value \"abc\" for flag -ppid: parse error\n" + usage},
  };
  for (const auto& run : runs) {
    std::vector<std::string> argv{FLAGS_PROBE};
    argv.insert(argv.end(), run.args.begin(), run.args.end());
    const auto r = quorvel::testing::RunChild(argv);
    SCOPED_TRACE(::testing::PrintToString(run.args));
    EXPECT_EQ(r.exit_code, run.exit_code);
    EXPECT_EQ(r.out, run.out);
    // An empty prefix would match whatever was printed, so silence is compared exactly.
    if (run.err_start.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_THAT(r.err, StartsWith(run.err_start));
      EXPECT_THAT(r.err, HasSubstr("  -ppid int\n    \tapp root (default -100)\n"));
    }
  }
}

}  // namespace
