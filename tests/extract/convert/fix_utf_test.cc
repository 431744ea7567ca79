/*
 * Checks the clean-up of extracted text at two levels: fixUtf, which maps one character to itself,
 * to a space or to nothing, and CleanText, which does the same for a whole UTF-8 string and drops
 * ill-formed bytes. Two tables pin chosen results by hand. The last two tests then use fixUtf as
 * the reference for CleanText, over every code point and over random byte strings, so they are
 * only as good as the first table.
 */
#include "extract/convert/fix_utf.h"

#include <gtest/gtest.h>

#include <unicode/utf8.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "extract/util/utf8/append.h"

namespace quorvel::extract::convert {
namespace {

// An absent value means that the character vanishes; it is not the same as U+0000, which is itself
// one of the characters dropped.
constexpr std::optional<char32_t> kDropped = std::nullopt;
constexpr std::optional<char32_t> kSpace = U' ';

struct CharCase {
  const char* label;
  char32_t in;
  std::optional<char32_t> out;
};

class FixUtfTest : public ::testing::TestWithParam<CharCase> {};

TEST_P(FixUtfTest, MapsEachCharacterClass) { EXPECT_EQ(fixUtf(GetParam().in), GetParam().out); }

// Neighbouring code points mark the borders between classes. U+0085 lies among the C1 controls,
// yet becomes a space, while U+0080 and U+009F are dropped. U+200A is a space, but U+200B is a
// format character and stays. Plus and plus-minus are both mathematical symbols; only the one
// below U+0080 is kept.
INSTANTIATE_TEST_SUITE_P(
    Table, FixUtfTest,
    ::testing::Values(
        // line ends become spaces, so words on two lines stay two words
        CharCase{"carriage_return", 0x0D, kSpace}, CharCase{"line_feed", 0x0A, kSpace},
        // white space
        CharCase{"tab", 0x09, kSpace}, CharCase{"vertical_tab", 0x0B, kSpace},
        CharCase{"form_feed", 0x0C, kSpace}, CharCase{"space", 0x20, kSpace},
        CharCase{"next_line", 0x85, kSpace}, CharCase{"no_break_space", 0xA0, kSpace},
        CharCase{"ogham_space", 0x1680, kSpace}, CharCase{"en_quad", 0x2000, kSpace},
        CharCase{"hair_space", 0x200A, kSpace}, CharCase{"line_separator", 0x2028, kSpace},
        CharCase{"paragraph_separator", 0x2029, kSpace}, CharCase{"narrow_nbsp", 0x202F, kSpace},
        CharCase{"math_space", 0x205F, kSpace}, CharCase{"ideographic_space", 0x3000, kSpace},
        // symbols at or above U+0080
        CharCase{"euro_Sc", 0x20AC, kDropped}, CharCase{"degree_So", 0xB0, kDropped},
        CharCase{"plus_minus_Sm", 0xB1, kDropped}, CharCase{"acute_Sk", 0xB4, kDropped},
        CharCase{"emoji_So", 0x1F600, kDropped}, CharCase{"replacement_So", 0xFFFD, kDropped},
        // controls
        CharCase{"nul", 0x00, kDropped}, CharCase{"unit_separator", 0x1F, kDropped},
        CharCase{"delete", 0x7F, kDropped}, CharCase{"c1_first", 0x80, kDropped},
        CharCase{"c1_last", 0x9F, kDropped},
        // kept: ASCII symbols, letters, digits, punctuation, format characters
        CharCase{"plus", '+', U'+'}, CharCase{"less", '<', U'<'}, CharCase{"dollar", '$', U'$'},
        CharCase{"bar", '|', U'|'}, CharCase{"caret", '^', U'^'}, CharCase{"letter", 'a', U'a'},
        CharCase{"e_acute", 0xE9, char32_t{0xE9}}, CharCase{"han", 0x4E2D, char32_t{0x4E2D}},
        CharCase{"fullwidth_comma", 0xFF0C, char32_t{0xFF0C}},
        CharCase{"zero_width_space", 0x200B, char32_t{0x200B}}),
    [](const auto& info) { return info.param.label; });

struct TextCase {
  const char* label;
  // A std::string and not a pointer, so that a row can hold a zero byte in the middle of its text.
  std::string in;
  std::string out;
};

class CleanTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(CleanTextTest, GivesOneLineOfValidUtf8) { EXPECT_EQ(CleanText(GetParam().in), GetParam().out); }

// Each character is mapped by itself and spaces are not merged: in "a\r\nb" the two line-end
// characters give two spaces. An ill-formed sequence leaves nothing behind and does not swallow
// what follows: E4 B8 before "b" is dropped and "b" stays. The literals are split before "b"
// because a hex escape would otherwise take it as another digit.
INSTANTIATE_TEST_SUITE_P(
    Table, CleanTextTest,
    ::testing::Values(
        TextCase{"lines_and_tab", "a\r\nb\tc", "a  b c"},
        TextCase{"euro_dropped_nbsp_spaced", "1\u20AC\u00A02", "1 2"},
        TextCase{"chinese_kept", "\u4E2D\u6587\r\n\u6D4B\u8BD5", "\u4E2D\u6587  \u6D4B\u8BD5"},
        TextCase{"stray_byte", "a\xFF" "b", "ab"},
        TextCase{"lone_continuation", "a\x80" "b", "ab"},
        TextCase{"truncated_sequence_at_end", "ab\xE4\xB8", "ab"},
        TextCase{"truncated_sequence_inside", "a\xE4\xB8" "b", "ab"},
        TextCase{"overlong_slash", "a\xC0\xAF" "b", "ab"},
        TextCase{"encoded_surrogate", "a\xED\xA0\x80" "b", "ab"},
        TextCase{"beyond_unicode", "a\xF4\x90\x80\x80" "b", "ab"},
        TextCase{"nul_inside", std::string("a\0b", 3), "ab"},
        TextCase{"empty", "", ""}),
    [](const auto& info) { return info.param.label; });

// The clean-up's fast paths (runs of printable ASCII, the table of characters kept) give what fixUtf
// gives, for every character, at every place in the eight-byte words that are skipped at once.
TEST(CleanText, MapsEveryCharacterAsFixUtfDoes) {
  std::string in, expected;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates have no well-formed UTF-8 encoding; the encoded_surrogate row above covers their
    // bytes.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    // Runs of 0 to 10 letters shift the characters against the eight-byte words, and the longer
    // runs exceed one word.
    const std::string pad(c % 11, 'a');
    in += pad;
    expected += pad;
    utf8::AppendCodePoint(in, c);
    if (const auto kept = fixUtf(c)) utf8::AppendCodePoint(expected, *kept);
  }
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both strings on a mismatch, and they
  // are several megabytes long.
  EXPECT_TRUE(CleanText(in) == expected);
}

// Ill-formed bytes among kept, changed and dropped characters: the clean-up gives what one
// character at a time through fixUtf gives, dropping each ill-formed sequence.
TEST(CleanText, MatchesOneCharacterAtATimeOnRandomBytes) {
  const auto one_at_a_time = [](const std::string& in) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(in.data());
    const auto length = static_cast<std::int32_t>(in.size());
    std::string out;
    // The loop has no step of its own: U8_NEXT moves i past the character, or past the ill-formed
    // sequence, that it has read.
    for (std::int32_t i = 0; i < length;) {
      UChar32 c = 0;
      U8_NEXT(s, i, length, c);
      // U8_NEXT reports an ill-formed sequence as a negative value.
      if (c < 0) continue;
      if (const auto kept = fixUtf(static_cast<char32_t>(c))) utf8::AppendCodePoint(out, *kept);
    }
    return out;
  };
  // Whole characters of one to four bytes stand beside broken sequences. Joined at random, the
  // pieces also form new characters: E4 B8 followed by 80 is the well-formed U+4E00, so neither
  // side may judge a piece alone.
  const std::string pieces[] = {"a", "word ", "\r\n", "\t", "\xE4\xB8\xAD", "\xEA\xB0\x80", "\xE2\x82\xAC",
                                "\xC2\xA0", "\xC3\xA9", "\xE3\x80\x80", "\xF0\x9F\x98\x80", "\xFF", "\x80",
                                "\xE4\xB8", "\xC0\xAF", "\xED\xA0\x80", std::string("\0", 1), "\x7F", "\"q\""};
  // The fixed seed gives the same strings on each run with the same library, so a failure can be
  // repeated.
  std::mt19937 rng(1218);
  // Both bounds are inclusive, hence the minus one; a length of 0 tests the empty string too.
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1), length(0, 60);
  for (int round = 0; round < 20000; ++round) {
    std::string in;
    for (std::size_t n = length(rng); n > 0; --n) in += pieces[pick(rng)];
    ASSERT_EQ(CleanText(in), one_at_a_time(in)) << ::testing::PrintToString(in);
  }
}

}  // namespace
}  // namespace quorvel::extract::convert
