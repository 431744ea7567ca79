/*
 * Checks how FunctionName cuts a compiler's spelling of a function down to its qualified name. The
 * first test feeds it a fixed table of texts, so the forms of both compilers are checked whichever
 * one builds the test. The second passes the real __PRETTY_FUNCTION__ of a static method and of a
 * lambda inside it, so its result depends on the compiler in use.
 */
#include <gtest/gtest.h>

#include <string>

#include "util/log/log.h"

namespace {

using quorvel::log::FunctionName;

struct Case {
  const char* pretty;
  const char* want;
};

// The spellings of g++ 12 and clang 14 for the same functions.
TEST(FunctionName, KeepsTheQualifiedNameOnly) {
  // Rows that name the same thing in two spellings want one result: "(anonymous namespace)"
  // becomes "{anonymous}", and "(anonymous class)::operator()" becomes "<lambda>".
  const Case cases[] = {
      {"void quorvel::datastore::SqliteStore::BatchRun(const std::vector<quorvel::CommonSQL>&)",
       "quorvel::datastore::SqliteStore::BatchRun"},
      {"std::vector<std::__cxx11::basic_string<char> > quorvel::x::Store::Names(int) const", "quorvel::x::Store::Names"},
      {"tl::expected<int, quorvel::Error> quorvel::x::Run(std::map<int, int>)", "quorvel::x::Run"},
      {"const std::string &quorvel::x::Store::Name() const", "quorvel::x::Store::Name"},
      {"const char *quorvel::x::Text()", "quorvel::x::Text"},
      {"quorvel::x::Store::Store()", "quorvel::x::Store::Store"},
      {"quorvel::x::Store::~Store()", "quorvel::x::Store::~Store"},
      {"void Free()", "Free"},
      {"int main(int, char**)", "main"},
      {"bool quorvel::x::Store::operator()(int) const", "quorvel::x::Store::operator()"},
      {"bool quorvel::x::Store::operator<(const quorvel::x::Store &) const", "quorvel::x::Store::operator<"},
      {"bool quorvel::x::operator>>(Store&, int)", "quorvel::x::operator>>"},
      {"quorvel::x::Store::operator bool() const", "quorvel::x::Store::operator bool"},
      {"bool quorvel::x::Store::operator bool() const", "quorvel::x::Store::operator bool"},
      {"T quorvel::x::Pick(T) [with T = int]", "quorvel::x::Pick"},
      {"T quorvel::x::Pick(T) [T = int]", "quorvel::x::Pick"},
      {"std::map<int, U> quorvel::x::Box<T>::Get(U) const [with U = double; T = int]", "quorvel::x::Box<T>::Get"},
      {"void quorvel::x::{anonymous}::Helper()", "quorvel::x::{anonymous}::Helper"},
      {"void quorvel::x::(anonymous namespace)::Helper()", "quorvel::x::{anonymous}::Helper"},
      {"quorvel::x::Store::Run(int)::<lambda(int)>", "quorvel::x::Store::Run::<lambda>"},
      {"auto quorvel::x::Store::Run(int)::(anonymous class)::operator()(int) const", "quorvel::x::Store::Run::<lambda>"},
      {"quorvel::x::Run()::<lambda(auto:11)>", "quorvel::x::Run::<lambda>"},
      {"main()::<lambda()>::<lambda()>", "main::<lambda>::<lambda>"},
      {"auto main()::(anonymous class)::operator()()::(anonymous class)::operator()() const",
       "main::<lambda>::<lambda>"},
      {"", ""},
  };
  // The input is streamed as well, since a failure would otherwise not tell which row it came
  // from.
  for (const auto& c : cases) EXPECT_EQ(FunctionName(c.pretty), c.want) << c.pretty;
}

namespace sample {
// A named namespace inside the unnamed one, so the wanted names must show both parts.
struct Task {
  static std::string Name() { return FunctionName(__PRETTY_FUNCTION__); }
  static std::string LambdaName() {
    // The lambda is called on the spot, and __PRETTY_FUNCTION__ names the lambda's call operator,
    // not LambdaName.
    return [] { return FunctionName(__PRETTY_FUNCTION__); }();
  }
};
}  // namespace sample

TEST(FunctionName, ReadsThisCompilersOwnSpelling) {
  EXPECT_EQ(sample::Task::Name(), "{anonymous}::sample::Task::Name");
  EXPECT_EQ(sample::Task::LambdaName(), "{anonymous}::sample::Task::LambdaName::<lambda>");
}

}  // namespace
