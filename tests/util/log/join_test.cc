/*
 * Checks the text that Join builds from its operands: where blanks go, how different kinds of
 * value print, and how a long operand is cut. The tests hold their rows in tables and compare them
 * in one loop that names the failing row. The cutting tests work out the wanted text from
 * kMaxOperandBytes and CutNote, so they follow a change of the bound.
 */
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
// std::tie holds references, so the result must not outlive f. The order here is the order in
// which the record rows expect the fields: path, then index_time.
inline auto LogFields(const Folder& f) { return std::tie(f.path, f.index_time); }
// Done is 3 and not 1, so the enum row tells the underlying value from a mere position.
enum class Phase { Init = 0, Done = 3 };
}  // namespace demo

namespace {

using quorvel::Error;
using quorvel::log::Join;
using quorvel::log::kMaxOperandBytes;
using quorvel::log::Redacted;
using Param = std::variant<std::int64_t, double, std::string>;

// Holds a finished result: the Join calls run while the table is built, before the loop compares
// anything.
struct Case {
  const char* what;
  std::string got;
  std::string want;
};

TEST(Join, FollowsTheBlankRuleAndPrintsEachKindOfValue) {
  const std::vector<Param> params{std::int64_t{7}, std::string("/home/a b.txt"), 2.5};
  const char* null_text = nullptr;
  // A blank comes between two neighbours when neither is text, so 1, "x", 2 gives 1x2 but 1, -2
  // gives "1 -2". An Error or a Redacted value does not count as text although it prints as words,
  // a path does, and a variant counts as the value it holds.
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

// Whether text is well-formed UTF-8 (no character split, no stray continuation byte).
bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: 0xC3 >> 5 is 0x6, so 2 bytes; 0xE4 >> 4 is 0xE, so 3; 0xF0
    // >> 3 is 0x1E, so 4. A continuation byte such as 0x80 fits no case and gives 0.
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // Refuses a character whose last bytes are missing, and keeps text[i + k] below inside the
    // text.
    if (n == 0 || i + n > text.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

// full is the length of the whole printed operand, not of the part that was dropped.
std::string CutNote(std::size_t full) { return "…[cut, " + std::to_string(full) + " bytes]"; }

// Holds the input and not the result, because the loop needs the value to work out the wanted text
// and its full length.
struct CutCase {
  const char* what;
  std::string value;
  std::size_t kept;  // bytes of value that stay before the note; value.size() when not cut
};

TEST(Join, CutsALongOperandOnACharacterBoundaryAndNotesItsLength) {
  const std::size_t max = kMaxOperandBytes;
  const std::string a(max, 'a');
  // A character of n bytes that starts `back` bytes before the bound, then more text.
  auto straddling = [&](const std::string& ch, std::size_t back) { return std::string(max - back, 'a') + ch + "tail"; };
  // A character stays when its last byte is within the bound. "中" has 3 bytes: started 3 before
  // the bound it ends right there and stays, but started 2 before it would end one byte past, so
  // the cut moves back to max - 2.
  const CutCase cases[] = {
      {"at the bound", a, max},
      {"one byte over", a + "b", max},
      {"4 MiB", std::string(4 << 20, 'q'), max},
      {"2-byte character ends at the bound", straddling("é", 2), max},
      {"2-byte character across the bound", straddling("é", 1), max - 1},
      {"3-byte character, 1 byte before", straddling("中", 1), max - 1},
      {"3-byte character, 2 bytes before", straddling("中", 2), max - 2},
      {"3-byte character ends at the bound", straddling("中", 3), max},
      {"4-byte character, 1 byte before", straddling("😀", 1), max - 1},
      {"4-byte character, 3 bytes before", straddling("😀", 3), max - 3},
      {"4-byte character starts at the bound", straddling("😀", 0), max},
      {"bytes that are not UTF-8 are cut at the bound", std::string(max + 10, '\x80'), max},
  };
  for (const auto& c : cases) {
    const std::string got = Join("req:", c.value);
    // Equal sizes mark a row that is not cut, which is "at the bound": an operand of exactly max
    // bytes gets no note.
    const std::string want_note = c.kept == c.value.size() ? "" : CutNote(c.value.size());
    EXPECT_EQ(got, "req:" + c.value.substr(0, c.kept) + want_note) << c.what;
    if (c.value.find('\x80') == std::string::npos) {
      EXPECT_TRUE(IsUtf8(got)) << c.what;
    }
  }
}

TEST(Join, CutsEachOperandOnItsOwnWhateverItsKind) {
  const std::size_t max = kMaxOperandBytes;
  // The printed form has 3 + 1999 * 3 + 1 = 6001 bytes, and the note must give that length, not
  // the number of elements.
  const std::vector<std::string> many(2000, "ab");  // prints as "[ab ab ... ab]"
  std::string printed = "[ab";
  for (int i = 1; i < 2000; ++i) printed += " ab";
  printed += "]";
  const std::string big(max + 1, 'x');
  // The record adds 4 bytes to big: the opening brace, the blank, the 7 and the closing brace. In
  // the row with two long texts the 1 follows the note without a blank, since a cut text still
  // counts as text.
  const Case cases[] = {
      {"a list as one operand", Join(many), printed.substr(0, max) + CutNote(printed.size())},
      {"a record as one operand", Join(demo::Folder{big, 7}),
       ("{" + big).substr(0, max) + CutNote(big.size() + 4)},
      {"two long texts each cut", Join(big, 1, big),
       big.substr(0, max) + CutNote(big.size()) + "1" + big.substr(0, max) + CutNote(big.size())},
      {"a C string", Join("label:", big.c_str()), "label:" + big.substr(0, max) + CutNote(big.size())},
      {"a path", Join(std::filesystem::path(big)), big.substr(0, max) + CutNote(big.size())},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

}  // namespace
