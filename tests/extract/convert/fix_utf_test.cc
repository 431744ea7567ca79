#include "extract/convert/fix_utf.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "extract/util/utf8/append.h"

namespace quorvel::extract::convert {
namespace {

constexpr std::optional<char32_t> kDropped = std::nullopt;
constexpr std::optional<char32_t> kSpace = U' ';

struct CharCase {
  const char* label;
  char32_t in;
  std::optional<char32_t> out;
};

class FixUtfTest : public ::testing::TestWithParam<CharCase> {};

TEST_P(FixUtfTest, MapsEachCharacterClass) { EXPECT_EQ(fixUtf(GetParam().in), GetParam().out); }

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
  std::string in;
  std::string out;
};

class CleanTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(CleanTextTest, GivesOneLineOfValidUtf8) { EXPECT_EQ(CleanText(GetParam().in), GetParam().out); }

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

// The clean-up's fast paths (runs of printable ASCII, ideographs and syllables) give what fixUtf
// gives, for every character, at every place in the eight-byte words that are skipped at once.
TEST(CleanText, MapsEveryCharacterAsFixUtfDoes) {
  std::string in, expected;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string pad(c % 11, 'a');
    in += pad;
    expected += pad;
    utf8::AppendCodePoint(in, c);
    if (const auto kept = fixUtf(c)) utf8::AppendCodePoint(expected, *kept);
  }
  EXPECT_TRUE(CleanText(in) == expected);
}

}  // namespace
}  // namespace quorvel::extract::convert
