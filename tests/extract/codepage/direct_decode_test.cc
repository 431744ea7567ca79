// The direct conversions must give byte for byte what iconv gives (IconvDecoder always runs
// iconv): the same text, and the same stop with the same text before it.
#include "extract/util/codepage/direct_decode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "extract/util/codepage/iconv_decoder.h"
#include "extract/util/codepage/single_byte.h"

namespace quorvel::extract::codepage {
namespace {

// What one conversion gave: when it stops at invalid input, complete is false and text holds what
// came before the stop.
struct Result {
  std::string text;
  bool complete = false;
};

Result ThroughIconv(const std::string& set, std::string_view bytes) {
  auto decoder = IconvDecoder::Open(set);
  EXPECT_TRUE(decoder.has_value()) << set;
  Result r;
  // kStop rather than kReplace, so that the place of the stop shows in the text and can be
  // compared.
  if (decoder) r.complete = decoder->Append(bytes, OnInvalid::kStop, r.text);
  return r;
}

Result Direct(const std::string& set, std::string_view bytes) {
  Result r;
  // The answer has three states: no value when the set has no direct conversion, false when the
  // input stopped it, true when all was converted. Only the first is a failure here.
  const auto complete = AppendDirect(set, bytes, r.text);
  EXPECT_TRUE(complete.has_value()) << set;
  r.complete = complete.value_or(false);
  return r;
}

// Compares the outcome and the text before it, with iconv's answer as the expected one. A failed
// ASSERT leaves only this helper, so the loops that call it go on to their next input.
void ExpectSameAsIconv(const std::string& set, const std::string& bytes) {
  const Result want = ThroughIconv(set, bytes);
  const Result got = Direct(set, bytes);
  ASSERT_EQ(got.complete, want.complete) << set << " on " << ::testing::PrintToString(bytes);
  ASSERT_EQ(got.text, want.text) << set << " on " << ::testing::PrintToString(bytes);
  // The one-off conversion takes the direct way and says the same.
  auto oneoff = IconvToUtf8(bytes, set, OnInvalid::kStop);
  ASSERT_TRUE(oneoff.has_value());
  EXPECT_EQ(oneoff->complete, want.complete);
  EXPECT_EQ(oneoff->text, want.text);
}

// Random UTF-16 units, mostly ordinary characters with surrogates (paired and not) mixed in, and
// sometimes an odd byte at the end.
std::string RandomUtf16(std::mt19937& rng, bool big_endian) {
  // One draw in 0 to 19 picks the kind of unit: 8 in 20 are ASCII, 6 any unit, 3 a surrogate pair,
  // and one each a lone high surrogate, a lone low one and U+FEFF. The "any" range includes
  // surrogates too, so a few more unpaired ones come from there.
  std::uniform_int_distribution<int> kind(0, 19), length(0, 40);
  std::uniform_int_distribution<std::uint32_t> any(0, 0xFFFF), high(0xD800, 0xDBFF), low(0xDC00, 0xDFFF),
      ascii(0x20, 0x7E);
  std::string out;
  // Writes one unit in the chosen byte order: 0x4E2D becomes 4E 2D in big endian and 2D 4E in
  // little endian.
  const auto put = [&](std::uint32_t u) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
  };
  for (int n = length(rng); n > 0; --n) {
    const int k = kind(rng);
    if (k < 8) put(ascii(rng));
    else if (k < 14) put(any(rng));
    else if (k < 17) put(high(rng)), put(low(rng));
    else if (k == 17) put(high(rng));
    else if (k == 18) put(low(rng));
    else put(0xFEFF);
  }
  // About one text in twenty ends in half a unit.
  if (kind(rng) == 0) out.push_back('\x41');
  return out;
}

TEST(DirectDecode, Utf16MatchesIconvOnRandomText) {
  // The seed is fixed, so a failing text comes up again on the next run.
  std::mt19937 rng(20261218);
  for (bool big_endian : {false, true}) {
    const std::string set = big_endian ? "UTF-16BE" : "UTF-16LE";
    for (int round = 0; round < 20000; ++round) ExpectSameAsIconv(set, RandomUtf16(rng, big_endian));
  }
}

TEST(DirectDecode, Utf16EdgeCasesMatchIconv) {
  for (const std::string& set : {std::string("UTF-16LE"), std::string("UTF-16BE")}) {
    // Lengths are given because a zero byte would end a plain literal early. The same bytes mean
    // different things in the two orders: 00 D8 is a lone high surrogate in UTF-16LE but the
    // letter U+00D8 in UTF-16BE, and 00 D8 00 DC is the pair for U+10000 only in UTF-16LE.
    for (const std::string& bytes : {std::string(), std::string("\xFF\xFE", 2), std::string("\xFE\xFF", 2),
                                    std::string("A"), std::string("\x00\xD8", 2), std::string("\xD8\x00", 2),
                                    std::string("\x00\xD8\x00\xDC", 4), std::string("\xD8\x00\xDC\x00", 4),
                                    std::string("\x00\xDC\x41\x00", 4), std::string("\xFF\xFF\xFE\xFF", 4)})
      ExpectSameAsIconv(set, bytes);
  }
}

TEST(DirectDecode, SingleBytePagesMatchIconvOnEveryByte) {
  std::string every;
  for (int b = 0; b < 256; ++b) every.push_back(static_cast<char>(b));
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255), length(0, 64);
  for (const std::string set : {"CP1252", "ISO-8859-1", "ISO-8859-2", "ISO-8859-5", "ISO-8859-7", "ISO-8859-9",
                                "ISO-8859-15", "windows-1250", "windows-1251", "windows-1252", "WINDOWS-1252",
                                "windows-1253", "windows-1254", "windows-1256", "KOI8-R"}) {
    // With kStop this goes no further than the first byte the page leaves undefined, 0x81 in
    // CP1252, so the loop below tries the bytes one at a time.
    ExpectSameAsIconv(set, every);
    for (int b = 0; b < 256; ++b) {
      // The letters after the byte show whether the conversion went on or stopped there.
      ExpectSameAsIconv(set, std::string("ab") + static_cast<char>(b) + "cd");
      // Inside and after runs of ASCII longer than the eight bytes copied at once.
      ExpectSameAsIconv(set, std::string(13, 'x') + static_cast<char>(b) + std::string(17, 'y'));
    }
    // Mixed bytes in random lengths, so that ASCII runs start and end at varying offsets.
    for (int round = 0; round < 500; ++round) {
      std::string bytes;
      for (int n = length(rng); n > 0; --n) bytes.push_back(static_cast<char>(byte(rng)));
      ExpectSameAsIconv(set, bytes);
    }
  }
}

// Random GB18030: ASCII, two-byte codes (mapped or not), four-byte codes of the Basic
// Multilingual Plane, beyond it and in between, bytes that start nothing, and cut sequences.
std::string RandomGb18030(std::mt19937& rng) {
  // The ranges follow the shape of the encoding: a lead byte is 0x81 to 0xFE, and the second byte
  // tells a two-byte code (0x40 and up) from a four-byte one (a digit, 0x30 to 0x39). The trail
  // range still contains 0x7F, which is no valid second byte, so some pairs are invalid by design.
  std::uniform_int_distribution<int> kind(0, 19), length(0, 40), byte(0, 255), lead(0x81, 0xFE), trail(0x40, 0xFE),
      digit(0x30, 0x39), ascii(0x20, 0x7E);
  std::string out;
  const auto put = [&](int b) { out.push_back(static_cast<char>(b)); };
  for (int n = length(rng); n > 0; --n) {
    const int k = kind(rng);
    if (k < 6) {
      put(ascii(rng));
    } else if (k < 13) {
      put(lead(rng)), put(trail(rng));
    } else if (k < 15) {
      // Lead bytes 0x81 to 0x84 are where the four-byte codes of the Basic Multilingual Plane lie;
      // the commas keep the four draws in byte order.
      put(std::uniform_int_distribution<int>(0x81, 0x84)(rng)), put(digit(rng)), put(lead(rng)), put(digit(rng));
    } else if (k == 15) {
      put(std::uniform_int_distribution<int>(0x85, 0xFE)(rng)), put(digit(rng)), put(lead(rng)), put(digit(rng));
    } else if (k == 16) {
      put(lead(rng)), put(digit(rng));  // cut, or followed by whatever comes
    } else {
      // May be a lead byte that takes the next item's first byte as its second, so sequences also
      // break across items.
      put(byte(rng));
    }
  }
  return out;
}

TEST(DirectDecode, Gb18030MatchesIconvOnRandomText) {
  std::mt19937 rng(1403);
  for (int round = 0; round < 40000; ++round) ExpectSameAsIconv("GB18030", RandomGb18030(rng));
}

TEST(DirectDecode, Gb18030MatchesIconvOnEveryOneAndTwoByteCode) {
  for (int first = 0; first < 256; ++first) {
    const char a = static_cast<char>(first);
    ExpectSameAsIconv("GB18030", std::string("ab") + a + "cd");
    // The same byte as the last of the input: a lead byte here is an incomplete code, where above
    // it had "c" to pair with.
    ExpectSameAsIconv("GB18030", std::string(13, 'x') + a);  // cut by the end after a run of ASCII
    // These bytes cannot start a two-byte code. The 126 left, with 256 second bytes, make 32256
    // inputs.
    if (first < 0x81 || first == 0xFF) continue;
    // The D6 D0 at the end is a whole character if the code before it is complete. After a digit
    // as second byte it is read as the rest of a four-byte code instead, and D0 is no digit, so
    // that must stop as in iconv.
    for (int second = 0; second < 256; ++second)
      ExpectSameAsIconv("GB18030", std::string("ab") + a + static_cast<char>(second) + "\xD6\xD0");
  }
  // Borders of the four-byte range: 84 31 A4 39 is U+FFFF and 84 31 A5 30 the code just after it,
  // 90 30 81 30 is U+10000, E3 32 9A 35 is U+10FFFF and E3 32 9A 36 lies beyond Unicode. Cut codes
  // and single two-byte codes follow.
  for (const std::string& bytes : {std::string("\x81\x30\x81\x30"), std::string("\x84\x31\xA4\x39"),
                                   std::string("\x84\x31\xA5\x30"), std::string("\x90\x30\x81\x30"),
                                   std::string("\xE3\x32\x9A\x35"), std::string("\xE3\x32\x9A\x36"),
                                   std::string("\xFE\x39\xFE\x39"), std::string("\x81\x30\x81"),
                                   std::string("\x81\x30"), std::string("\xFE\x51"), std::string("\xA6\xD9")})
    ExpectSameAsIconv("GB18030", bytes);
}

TEST(DirectDecode, OtherSetsAreLeftToIconv) {
  std::string out;
  // Even plain ASCII is declined for these sets: the name alone decides, and UTF-16 without a byte
  // order is not taken as either of the two that are handled.
  for (const std::string set : {"GBK", "CP1255", "CP1258", "UTF-8", "UTF-16", "SHIFT_JIS", "NO-SUCH-SET"})
    EXPECT_FALSE(AppendDirect(set, "abc", out).has_value()) << set;
  // A declined set must leave out untouched, so that a caller can hand the same string to iconv.
  EXPECT_TRUE(out.empty());
}

TEST(DirectDecode, AppendsAfterWhatOutHolds) {
  std::string out = "kept ";
  // The length keeps the zero bytes of the little-endian units; false selects that order. Both
  // calls write to the same string, so the second also has to keep what the first added.
  EXPECT_TRUE(AppendUtf16AsUtf8(std::string("h\0i\0", 4), false, out));
  EXPECT_TRUE(AppendSingleByteAsUtf8("\x80", SingleByteCodePage::Named("CP1252"), out));
  EXPECT_EQ(out, "kept hi\xE2\x82\xAC");
}

}  // namespace
}  // namespace quorvel::extract::codepage
