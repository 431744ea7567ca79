// like_contains(text, term) answers as `text LIKE '%' || escaped term || '%' ESCAPE '\'` does in
// the same connection, for every term and every text: texts that LIKE reads otherwise than their
// bytes (NUL inside, malformed UTF-8, overlong forms, surrogates, U+FFFD/FFFE/FFFF) and terms
// that LIKE reads otherwise than their bytes.
#include "datastore/sql_functions.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "datastore/like_contains.h"

namespace quorvel::datastore {
namespace {

using namespace std::string_literals;

std::string Hex(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) out += fmt::format("{:02x} ", c);
  return out;
}

class SqlFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    ASSERT_TRUE(AddSqlFunctions(db_).has_value());
  }
  void TearDown() override { sqlite3_close(db_); }

  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    return stmt;
  }

  static void BindText(sqlite3_stmt* stmt, int at, const std::string& text) {
    sqlite3_bind_text(stmt, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }

  // {function, LIKE} for the text bound as TEXT (or as a BLOB).
  std::pair<int, int> Both(const std::string& text, const std::string& term, bool blob = false) {
    sqlite3_stmt* stmt = Prepare("select like_contains(?1, ?2), ?1 like ?3 escape '\\'");
    if (blob) {
      sqlite3_bind_blob(stmt, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    } else {
      BindText(stmt, 1, text);
    }
    BindText(stmt, 2, term);
    BindText(stmt, 3, "%" + EscapeLike(term) + "%");
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    std::pair<int, int> out{sqlite3_column_int(stmt, 0), sqlite3_column_int(stmt, 1)};
    sqlite3_finalize(stmt);
    return out;
  }

  // Stores the texts (every third as a BLOB) in one table, so that one statement tests them all
  // with the term prepared once; returns the texts where the function and LIKE differ and, in
  // `like_hits`, how many LIKE matched.
  std::vector<std::string> Disagreements(const std::vector<std::string>& texts, const std::string& term,
                                         int& like_hits) {
    EXPECT_EQ(sqlite3_exec(db_, "drop table if exists texts; create table texts(n integer primary key, t)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* insert = Prepare("insert into texts(t) values (?)");
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (i % 3 == 2) {
        sqlite3_bind_blob(insert, 1, texts[i].data(), static_cast<int>(texts[i].size()), SQLITE_TRANSIENT);
      } else {
        BindText(insert, 1, texts[i]);
      }
      EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_stmt* compare = Prepare("select n, like_contains(t, ?1), t like ?2 escape '\\' from texts order by n");
    BindText(compare, 1, term);
    BindText(compare, 2, "%" + EscapeLike(term) + "%");
    std::vector<std::string> differ;
    like_hits = 0;
    while (sqlite3_step(compare) == SQLITE_ROW) {
      const int like = sqlite3_column_int(compare, 2);
      like_hits += like;
      if (sqlite3_column_int(compare, 1) != like) differ.push_back(texts[sqlite3_column_int(compare, 0) - 1]);
    }
    sqlite3_finalize(compare);
    return differ;
  }

  sqlite3* db_ = nullptr;
};

// What LIKE answers, and the function with it, where bytes and characters part.
TEST_F(SqlFunctionsTest, AnswersAsLikeWhereBytesAndCharactersPart) {
  struct Case {
    std::string text;
    std::string term;
    int like;
  };
  const std::vector<Case> cases = {
      {"The Budget report", "budget", 1},
      {"bud get", "budget", 0},
      {"a_b% and a\\b", "a_b%", 1},
      {"axb and a%b", "a_b", 0},
      {"before\0 budget"s, "budget", 0},                       // LIKE stops at the NUL
      {"\xc1\x81", "A", 0},                                     // overlong "A" reads as U+FFFD
      {"\xe9\xa2\x84\xe7\xae\x97\xe6\x8a\xa5\xe5\x91\x8a", "预算报告", 1},
      {"xx预算报告\x80", "预算报告", 0},                         // 告 takes the stray byte in
      {"\xf0\x89\xa2\x84算报告", "预算报告", 1},                 // an overlong 预 reads as 预
      {"\xc3预算报告", "预算报告", 1},                           // a lead without continuation stands alone
      {"预算\0报告"s, "预算报告", 0},
      {"总预算REPORT好", "预算Report", 1},                       // ASCII letters fold beside CJK
      {"总預算report", "预算report", 0},                         // other characters do not fold
      {"ÄÖ", "äö", 0},
      {"x\xa9y", "©", 1},                                       // a stray continuation byte reads as U+00A9
      {"\xef\xbf\xbf", "\xef\xbf\xbd", 1},                      // U+FFFF reads as U+FFFD
      {"\xed\xa0\x80", "\xef\xbf\xbd", 1},                      // so does a surrogate
      {"\xc1\x81", "\xef\xbf\xbd", 1},                          // and an overlong ASCII form
      {"a\xef\xbf\xbe", "a\xef\xbf\xbf", 1},                    // U+FFFE and U+FFFF read alike
      {"50%_预\\算", "%_预\\", 1},
      {"50a_预\\算", "%_预\\", 0},
      {"xx预算", "预\0算"s, 0},                                  // the pattern ends at the NUL: "%预"
      {"xx预", "预\0算"s, 1},
      {"x\xe9\xa2", "\xe9\xa2", 1},                             // a cut term reads as U+0262...
      {"x\xc9\xa2", "\xe9\xa2", 1},                             // ...so it finds that character
      {"", "预", 0},
  };
  for (const Case& c : cases) {
    for (const bool blob : {false, true}) {
      const auto [function, like] = Both(c.text, c.term, blob);
      EXPECT_EQ(function, like) << "text " << Hex(c.text) << "term " << Hex(c.term) << (blob ? "(blob)" : "");
      if (!blob) EXPECT_EQ(like, c.like) << "text " << Hex(c.text) << "term " << Hex(c.term);
    }
  }
}

TEST_F(SqlFunctionsTest, NullAnswersAsLike) {
  sqlite3_stmt* stmt = Prepare(
      "select like_contains(null, 'a') is null, null like '%a%' is null, like_contains('a', null) is null");
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 1);
  EXPECT_EQ(sqlite3_column_int(stmt, 1), 1);
  EXPECT_EQ(sqlite3_column_int(stmt, 2), 1);
  sqlite3_finalize(stmt);
}

// Random texts made of the pieces where LIKE's reading and the bytes may part: the term, its
// prefixes, suffixes and case-swapped forms, stray continuation and lead bytes, NUL, ASCII
// letters of both cases, U+FFFD/FFFE/FFFF, a surrogate, overlong forms.
TEST_F(SqlFunctionsTest, AnswersAsLikeOnRandomTexts) {
  const std::vector<std::string> terms = {
      "预算报告", "预算Report", "Q预%算_\\", "budget", "a_b%\\c", "Get It", "%Get", "©", "é", "\xef\xbf\xbd预", "预\0算"s,
      "\xe9\xa2预"};
  const std::vector<std::string> fixed_pieces = {
      "\x80", "\x84", "\xa9", "\xbf", "\xc0", "\xc1", "\xc3", "\xe9", "\xf0", "\xf8", "\xfc", "\xfe", "\xff",
      "\0"s, "a", "A", "r", "R", "Q", "q", "%", "_", "\\", " ", "\xef\xbf\xbd", "\xef\xbf\xbe", "\xef\xbf\xbf",
      "\xed\xa0\x80", "\xc1\x81", "\xe0\x82\xa9", "\xf0\x89\xa2\x84", "预", "算", "报", "告", "©", "É"};
  std::mt19937 random(2024);
  for (const std::string& term : terms) {
    std::vector<std::string> pieces = fixed_pieces;
    for (std::size_t i = 1; i <= term.size(); ++i) {
      pieces.push_back(term.substr(0, i));
      pieces.push_back(term.substr(term.size() - i));
    }
    std::string swapped = term;
    for (char& c : swapped)
      if (std::isalpha(static_cast<unsigned char>(c))) c = static_cast<char>(c ^ 0x20);
    pieces.push_back(swapped);
    pieces.push_back(term);
    std::vector<std::string> texts;
    for (int n = 0; n < 20000; ++n) {
      std::string text;
      const auto count = random() % 9;
      for (unsigned p = 0; p < count; ++p) text += pieces[random() % pieces.size()];
      texts.push_back(std::move(text));
    }
    int like_hits = 0;
    const std::vector<std::string> differ = Disagreements(texts, term, like_hits);
    EXPECT_TRUE(differ.empty()) << "term " << Hex(term) << ": " << differ.size() << " differ, first "
                                << Hex(differ.front());
    // Enough of both answers to mean something.
    EXPECT_GT(like_hits, 500) << Hex(term);
    EXPECT_LT(like_hits, 19500) << Hex(term);
  }
}

}  // namespace
}  // namespace quorvel::datastore
