#include "util/log/join.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace demo {
struct Folder {
  std::string path;
  std::int64_t index_time;
};
inline auto LogFields(const Folder& f) { return std::tie(f.path, f.index_time); }
enum class Phase { Init = 0, Done = 3 };
}  // namespace demo

namespace {

using quorvel::Error;
using quorvel::log::Join;
using quorvel::log::Redacted;
using Param = std::variant<std::int64_t, double, std::string>;

struct Case {
  const char* what;
  std::string got;
  std::string want;
};

TEST(Join, FollowsTheBlankRuleAndPrintsEachKindOfValue) {
  const std::vector<Param> params{std::int64_t{7}, std::string("/home/a b.txt"), 2.5};
  const char* null_text = nullptr;
  const Case cases[] = {
      {"label then number", Join("sleep....", 3), "sleep....3"},
      {"label, SQL, parameters, error",
       Join("batch error :", std::string("INSERT INTO t_file VALUES(?,?,?)"), params, Error("disk I/O error")),
       "batch error :INSERT INTO t_file VALUES(?,?,?)[7 /home/a b.txt 2.5] disk I/O error"},
      {"two numbers", Join(1, -2), "1 -2"},
      {"texts never get blanks", Join("a", std::string("b"), std::string_view("c"), 'd'), "abcd"},
      {"text between numbers", Join(1, "x", 2), "1x2"},
      {"bools and 8-bit integers", Join(true, false, std::int8_t{-5}, std::uint8_t{200}), "true false -5 200"},
      {"64-bit extremes", Join(INT64_MIN, UINT64_MAX), "-9223372036854775808 18446744073709551615"},
      {"floating point", Join(0.1, 1e21), "0.1 1e+21"},
      {"enum as its number", Join(demo::Phase::Done), "3"},
      {"empty and nested lists", Join(std::vector<int>{}, std::vector<std::list<int>>{{1, 2}, {3}}), "[] [[1 2] [3]]"},
      {"strings inside a list stay bare", Join(std::vector<std::string>{"a", "", "c"}), "[a  c]"},
      {"variant by its held value", Join(1, Param(std::string("x")), 2, Param(std::int64_t{5})), "1x2 5"},
      {"record fields in braces", Join("folder:", demo::Folder{"/srv/docs", 1700000000}, 4),
       "folder:{/srv/docs 1700000000} 4"},
      {"map entries as pairs", Join(std::map<std::string, int>{{"a", 1}, {"b", 2}}), "[{a 1} {b 2}]"},
      {"secret hidden", Join("password:", Redacted{std::string("hunter2")}, 1), "password:*** 1"},
      {"errors as their text", Join(Error("e1"), std::runtime_error("e2"), quorvel::StoreError("e3")), "e1 e2 e3"},
      {"path is text", Join("open ", std::filesystem::path("/tmp/x"), 1), "open /tmp/x1"},
      {"null text", Join("name=", null_text), "name=<nil>"},
      {"nothing", Join(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

}  // namespace
