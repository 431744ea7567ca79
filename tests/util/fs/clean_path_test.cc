#include "util/fs/clean_path.h"

#include <gtest/gtest.h>

namespace quorvel::fs {
namespace {

struct CleanCase {
  const char* in;
  const char* want;
};

// The cases the Go standard library checks its filepath.Clean against on Unix.
constexpr CleanCase kCases[] = {
    // already clean
    {"abc", "abc"},
    {"abc/def", "abc/def"},
    {"a/b/c", "a/b/c"},
    {".", "."},
    {"..", ".."},
    {"../..", "../.."},
    {"../../abc", "../../abc"},
    {"/abc", "/abc"},
    {"/", "/"},
    // empty is the current folder
    {"", "."},
    // trailing slash removed
    {"abc/", "abc"},
    {"abc/def/", "abc/def"},
    {"a/b/c/", "a/b/c"},
    {"./", "."},
    {"../", ".."},
    {"../../", "../.."},
    {"/abc/", "/abc"},
    // doubled slashes removed
    {"abc//def//ghi", "abc/def/ghi"},
    {"//abc", "/abc"},
    {"///abc", "/abc"},
    {"//abc//", "/abc"},
    {"abc//", "abc"},
    // "." elements removed
    {"abc/./def", "abc/def"},
    {"/./abc/def", "/abc/def"},
    {"abc/.", "abc"},
    // ".." elements removed
    {"abc/def/ghi/../jkl", "abc/def/jkl"},
    {"abc/def/../ghi/../jkl", "abc/jkl"},
    {"abc/def/..", "abc"},
    {"abc/def/../..", "."},
    {"/abc/def/../..", "/"},
    {"abc/def/../../..", ".."},
    {"/abc/def/../../..", "/"},
    {"abc/def/../../../ghi/jkl/../../../mno", "../../mno"},
    {"/../abc", "/abc"},
    {"a/../b:/../../c", "../c"},
    // combinations
    {"abc/./../def", "def"},
    {"abc//./../def", "def"},
    {"abc/../../././../def", "../../def"},
    // names that only look like dots, and backslashes, stay as they are
    {"/a/.../b/..c/c..", "/a/.../b/..c/c.."},
    {"/a\\b/..", "/"},
};

TEST(CleanPath, MatchesGoFilepathClean) {
  for (const auto& c : kCases) {
    EXPECT_EQ(CleanPath(c.in), c.want) << "in: \"" << c.in << "\"";
    EXPECT_EQ(CleanPath(c.want), c.want) << "a clean path stays as it is: \"" << c.want << "\"";
  }
}

}  // namespace
}  // namespace quorvel::fs
