// The text writer against nlohmann's dump, which stays the reference: every text must be the
// same, byte for byte, as DumpJson(EncodeValue(value)).
#include "util/fields/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "util/fields/json.h"

namespace quorvel::fields {
namespace {

// Goes through a JSON value and the library's own dump, so the expected text owes nothing to the
// writer under test.
std::string Reference(const std::string& s) { return DumpJson(nlohmann::ordered_json(s)); }

// AppendJsonString adds to the end of the given string and writes the surrounding quotes itself.
std::string Written(const std::string& s) {
  std::string out;
  AppendJsonString(out, s);
  return out;
}

// The text is a std::string because some cases hold a NUL byte, at which a plain C string would
// end.
struct StringCase {
  const char* name;
  std::string text;
};

// Strings where escaping or the replacement of ill-formed UTF-8 can go wrong.
TEST(JsonText, StringsAsNlohmannWritesThem) {
  using namespace std::string_literals;
  const std::vector<StringCase> cases = {
      {"empty", ""},
      {"plain", "/home/a/report 2024.txt"},
      {"quote and backslash", R"(a"b\c)"},
      {"named controls", "\b\f\n\r\t"},
      {"other controls in lower-case hex", "\x01\x1f\x0b\x1b"s},
      {"nul inside", "a\0b"s},
      {"delete is not escaped", "\x7f"},
      {"slash is not escaped", "a/b"},
      {"two, three and four bytes", "\xC3\xA9\xE5\x8C\x97\xF0\x9F\x98\x80"},
      {"lone continuation", "a\x80" "b"},
      {"invalid leads", "\xC0\xC1\xF5\xFF"},
      {"overlong two bytes", "\xC0\xAF"},
      {"overlong three bytes", "\xE0\x80\xAF"},
      {"surrogate", "\xED\xA0\x80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80"},
      {"lead then ASCII", "\xE5" "a"},
      {"lead, continuation, then ASCII", "\xE5\x8C" "a"},
      {"lead then quote", "\xE5\""},
      {"lead then another lead", "\xE5\xE5\x8C\x97"},
      {"cut at the end after one byte", "ab\xE5"},
      {"cut at the end after two bytes", "ab\xE5\x8C"},
      {"cut four-byte at the end", "\xF0\x9F\x98"},
      {"latin-1 name", "r\xE9sum\xE9.txt"},
      {"GBK name", "\xB1\xB1\xBE\xA9.doc"},
  };
  for (const auto& c : cases) EXPECT_EQ(Written(c.text), Reference(c.text)) << c.name;
}

// Plain ASCII is taken in words of eight bytes: a byte that needs care must be found at every
// offset of a word and of the shorter tail.
TEST(JsonText, FindsEveryByteThatNeedsCareAtEveryOffset) {
  using namespace std::string_literals;
  // The NUL is built by count, since a std::string made from the literal "\0" would be empty.
  const std::vector<std::string> needing_care = {"\"", "\\", "\n", "\x01"s, "\x1f", std::string(1, '\0'),
                                                 "\x80", "\xC3\xA9", "\xE5\x8C\x97", "\xFF", "\xE5"};
  for (const std::string& piece : needing_care) {
    // 21 bytes are two words of eight and a tail of five, so offsets 0 to 20 pass through both
    // words and the tail.
    for (std::size_t at = 0; at <= 20; ++at) {
      std::string text(21, 'a');
      // One "a" gives way to the whole piece, so a longer piece lengthens the text: three bytes at
      // offset 20 make 23.
      text.replace(at, 1, piece);
      EXPECT_EQ(Written(text), Reference(text)) << "at " << at;
      // Cutting right behind the piece makes it the end of the text, where a lone lead byte such
      // as \xE5 must be recognised as cut without reading further.
      EXPECT_EQ(Written(text.substr(0, at + piece.size())), Reference(text.substr(0, at + piece.size())))
          << "ending at " << at;
    }
  }
  // The space is the lowest plain character, "!" and "#" stand on either side of the quote, "["
  // and "]" on either side of the backslash. These seven bytes and the "1" fill the first word.
  const std::string edges = " !#[]~\x7f" "12345678";  // the edges of plain ASCII, in one word
  EXPECT_EQ(Written(edges), Reference(edges));
}

// The expected bytes are spelled out here, so the rule holds even without the reference. A cut
// sequence such as \xF0\x9F\x98 counts as one part, but \xC0 can start no sequence, so \xC0\xAF is
// two parts and gives two replacements.
TEST(JsonText, ReplacesEachMaximalIllFormedPartOnce) {
  // One U+FFFD for the cut sequence, then the byte that did not fit is read again.
  EXPECT_EQ(Written("\xE5\x8C" "a"), "\"\xEF\xBF\xBD" "a\"");
  EXPECT_EQ(Written("\xE5\xE5\x8C\x97"), "\"\xEF\xBF\xBD\xE5\x8C\x97\"");
  EXPECT_EQ(Written("\xC0\xAF"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\"");
  EXPECT_EQ(Written("x\xF0\x9F\x98"), "\"x\xEF\xBF\xBD\"");
}

// Used both inside a list and as a direct member of Every, to cover nesting in either place.
struct Inner {
  std::string Name;
  int Count = 0;
  static constexpr auto Fields() {
    return std::tuple{Make("Name", "name", &Inner::Name), Make("Count", "count", &Inner::Count)};
  }
};

// Every kind of member a field table holds.
struct Every {
  std::string Text;
  int Small = 0;
  std::int64_t Big = 0;
  std::uint64_t Unsigned = 0;
  bool Flag = false;
  float Single = 0;
  double Ratio = 0;
  std::vector<std::string> Texts;
  std::vector<std::int64_t> Numbers;
  std::map<std::string, std::vector<std::string>> Groups;
  std::vector<Inner> Items;
  Inner One;
  // Stays null unless it is given a value, and is then written as null.
  nlohmann::ordered_json Raw;
  static constexpr auto Fields() {
    using E = Every;
    // The key of Groups holds quotes and a line feed, so keys have to be escaped just as values
    // are.
    return std::tuple{Make("Text", "text", &E::Text),         Make("Small", "small", &E::Small),
                      Make("Big", "Big", &E::Big),            Make("Unsigned", "unsigned", &E::Unsigned),
                      Make("Flag", "flag", &E::Flag),         Make("Single", "single", &E::Single),
                      Make("Ratio", "ratio", &E::Ratio),      Make("Texts", "texts", &E::Texts),
                      Make("Numbers", "numbers", &E::Numbers), Make("Groups", "a \"key\"\n", &E::Groups),
                      Make("Items", "items", &E::Items),      Make("One", "one", &E::One),
                      Make("Raw", "raw", &E::Raw)};
  }
};

// Random bytes drawn from pieces that exercise every branch: plain ASCII, escapes, controls,
// well-formed sequences, and every way a sequence can be ill-formed, cut or at the end.
class RandomText {
 public:
  // A fixed seed lets a failing record be produced again by the same run.
  explicit RandomText(std::uint32_t seed) : rng_(seed) {}

  std::string Text() {
    // Besides broken sequences, the list has well-formed neighbours of the limits: \xED\x9F\xBF is
    // the last character before the surrogates, \xF4\x8F\xBF\xBF is U+10FFFF, and \xEF\xBF\xBD is
    // the replacement character itself, which must pass through unchanged.
    static const std::vector<std::string> kPieces = {
        "a", "Z", " ", "/", "\"", "\\", "\x7f", "\b", "\f", "\n", "\r", "\t", std::string(1, '\0'), "\x01", "\x1f",
        "\xC3\xA9", "\xE5\x8C\x97", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD", "\xED\x9F\xBF", "\xF4\x8F\xBF\xBF",
        "\x80", "\xBF", "\xC0", "\xC1", "\xC2", "\xE0", "\xE0\xA0", "\xE0\x9F", "\xED", "\xED\xA0", "\xF0",
        "\xF0\x90", "\xF0\x8F", "\xF4", "\xF4\x90", "\xF5", "\xFF", "\xE5\x8C", "\xF0\x9F\x98"};
    std::string out;
    // One text in four may have up to 63 pieces, the others up to 11; zero pieces give an empty
    // text.
    const int pieces = Below(4) == 0 ? Below(64) : Below(12);
    for (int i = 0; i < pieces; ++i) {
      if (Below(4) == 0) {
        out += static_cast<char>(Below(256));  // any byte at all
      } else {
        out += kPieces[static_cast<std::size_t>(Below(static_cast<int>(kPieces.size())))];
      }
    }
    return out;
  }

  double Double() {
    switch (Below(4)) {
      // Eighths from -125 to 124.875 are exact in binary, and whole values among them check the
      // trailing ".0".
      case 0: return static_cast<double>(Below(2000) - 1000) / 8;
      // A 32-bit integer scaled by 2^-100 to 2^99 reaches the sizes where exponents are written.
      case 1: return std::ldexp(static_cast<double>(rng_()), Below(200) - 100);
      case 2: {
        std::uint64_t bits = (static_cast<std::uint64_t>(rng_()) << 32) | rng_();
        double d;
        std::memcpy(&d, &bits, sizeof d);  // NaN, infinities and subnormals too
        return d;
      }
      // Products such as 0.1 * 3 are not the nearest double to the short decimal, so they need
      // many digits.
      default: return 0.1 * Below(100);
    }
  }

  std::int64_t Integer() {
    static const std::vector<std::int64_t> kEdges = {0, -1, 1, 9, 10, std::numeric_limits<std::int64_t>::min(),
                                                     std::numeric_limits<std::int64_t>::max()};
    if (Below(3) == 0) return kEdges[static_cast<std::size_t>(Below(static_cast<int>(kEdges.size())))];
    // The shift by 0 to 62 keeps the sign and varies the length of the number; a shift by 62
    // leaves a value from -2 to 1.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(rng_()) << 32) | rng_()) >> Below(63);
  }

  Every Record() {
    Every e;
    e.Text = Text();
    // The cast keeps the low 32 bits, so the largest 64-bit value becomes -1.
    e.Small = static_cast<int>(Integer());
    e.Big = Integer();
    // Negative values turn into very large ones, -1 into 18446744073709551615, beyond the signed
    // range.
    e.Unsigned = static_cast<std::uint64_t>(Integer());
    e.Flag = Below(2) == 1;
    e.Single = static_cast<float>(Double());
    e.Ratio = Double();
    // The count is drawn once, before the loop, and may be zero.
    for (int i = Below(4); i > 0; --i) e.Texts.push_back(Text());
    for (int i = Below(3); i > 0; --i) e.Numbers.push_back(Integer());
    // Two equal keys overwrite one another, so the map can end up smaller than the count drawn.
    for (int i = Below(3); i > 0; --i) e.Groups[Text()] = {Text()};
    for (int i = Below(3); i > 0; --i) e.Items.push_back(Inner{Text(), static_cast<int>(Integer())});
    e.One = Inner{Text(), Below(5)};
    // Pairs that begin with a string make the library build an object, not a list. The other half
    // of the records keep null.
    if (Below(2) == 1) e.Raw = nlohmann::ordered_json{{Text(), Text()}, {"n", Double()}};
    return e;
  }

  // Gives 0 to n - 1. n must be positive, as zero would divide by zero; the slight unevenness of
  // the remainder does not matter here.
  int Below(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }

 private:
  std::mt19937 rng_;
};

TEST(JsonText, RandomRecordsAsNlohmannDumpsThem) {
  constexpr std::uint32_t kSeed = 20261218;
  RandomText random(kSeed);
  for (int i = 0; i < 20000; ++i) {
    const Every record = random.Record();
    // Stops at the first difference. The records before it must be drawn again to reach the same
    // one, so both its number and the seed are reported.
    ASSERT_EQ(JsonText(record), DumpJson(EncodeValue(record))) << "record " << i << " of seed " << kSeed;
  }
}

TEST(JsonText, ListsOfRecordsEmptyOrNot) {
  RandomText random(7);
  std::vector<Every> rows;
  // The comparison comes before the push, so the sizes checked are 0 to 4.
  for (int n = 0; n < 5; ++n) {
    EXPECT_EQ(JsonText(rows), DumpJson(EncodeValue(rows))) << n << " rows";
    rows.push_back(random.Record());
  }
  EXPECT_EQ(JsonText(std::vector<Every>{}), "[]");
  EXPECT_EQ(JsonText(std::map<std::string, int>{}), "{}");
  EXPECT_EQ(JsonText(nullptr), "null");
}

}  // namespace
}  // namespace quorvel::fields
