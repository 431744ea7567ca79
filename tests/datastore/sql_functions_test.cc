// contains_ascii_nocase() answers as LIKE '%term%' ESCAPE '\' does for every ASCII term, on
// texts that LIKE reads otherwise than their bytes.
#include "datastore/sql_functions.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace quorvel::datastore {
namespace {

std::string Escaped(const std::string& term) {
  std::string out;
  for (char c : term) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

class SqlFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    ASSERT_TRUE(AddSqlFunctions(db_).has_value());
  }
  void TearDown() override { sqlite3_close(db_); }

  // {function, LIKE} for the text bound as TEXT (or as a BLOB).
  std::pair<int, int> Both(const std::string& text, const std::string& term, bool blob = false) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, "select contains_ascii_nocase(?1, ?2), ?1 like ?3 escape '\\'", -1, &stmt,
                                 nullptr),
              SQLITE_OK);
    const std::string pattern = "%" + Escaped(term) + "%";
    if (blob) {
      sqlite3_bind_blob(stmt, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_text(stmt, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    sqlite3_bind_text(stmt, 2, term.data(), static_cast<int>(term.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, pattern.data(), static_cast<int>(pattern.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    std::pair<int, int> out{sqlite3_column_int(stmt, 0), sqlite3_column_int(stmt, 1)};
    sqlite3_finalize(stmt);
    return out;
  }

  sqlite3* db_ = nullptr;
};

TEST_F(SqlFunctionsTest, AnswersAsLikeForEveryAsciiTerm) {
  using namespace std::string_literals;
  const std::vector<std::string> texts = {
      "The Budget report",
      "budget",
      "BUDGET",
      "bud get",
      "budge",
      "a_b% and a\\b",
      "axb and a%b",
      "before\0 budget"s,
      "\xe9\xa2\x84\xe7\xae\x97 budget",            // well-formed CJK around it
      "\xc3budget",                                  // a lead byte without its continuation
      "\xe9\xa2\x84\x80\x80budget\xff",              // extra continuation bytes, a stray 0xff
      "\xc1\x81 overlong A",                         // an overlong "A" reads as U+FFFD
      "",
  };
  const std::vector<std::string> terms = {"budget", "BuDgEt", "t b", "a_b%", "a\\b", "a%b", "x", "A",
                                          "get", "before", "%", "_", "\\", "123", " "};
  for (const auto& text : texts)
    for (const auto& term : terms) {
      const auto [function, like] = Both(text, term);
      EXPECT_EQ(function, like) << "text \"" << text << "\" term \"" << term << "\"";
    }
}

TEST_F(SqlFunctionsTest, NullAndBlobTextsAnswerAsLike) {
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db_, "select contains_ascii_nocase(null, 'a') is null, null like '%a%' is null", -1,
                               &stmt, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 1);
  EXPECT_EQ(sqlite3_column_int(stmt, 1), 1);
  sqlite3_finalize(stmt);
  const auto [function, like] = Both("a budget", "budget", /*blob=*/true);
  EXPECT_EQ(function, like);
}

}  // namespace
}  // namespace quorvel::datastore
