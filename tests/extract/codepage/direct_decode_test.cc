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

struct Result {
  std::string text;
  bool complete = false;
};

Result ThroughIconv(const std::string& set, std::string_view bytes) {
  auto decoder = IconvDecoder::Open(set);
  EXPECT_TRUE(decoder.has_value()) << set;
  Result r;
  if (decoder) r.complete = decoder->Append(bytes, OnInvalid::kStop, r.text);
  return r;
}

Result Direct(const std::string& set, std::string_view bytes) {
  Result r;
  const auto complete = AppendDirect(set, bytes, r.text);
  EXPECT_TRUE(complete.has_value()) << set;
  r.complete = complete.value_or(false);
  return r;
}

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
  std::uniform_int_distribution<int> kind(0, 19), length(0, 40);
  std::uniform_int_distribution<std::uint32_t> any(0, 0xFFFF), high(0xD800, 0xDBFF), low(0xDC00, 0xDFFF),
      ascii(0x20, 0x7E);
  std::string out;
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
  if (kind(rng) == 0) out.push_back('\x41');
  return out;
}

TEST(DirectDecode, Utf16MatchesIconvOnRandomText) {
  std::mt19937 rng(20261218);
  for (bool big_endian : {false, true}) {
    const std::string set = big_endian ? "UTF-16BE" : "UTF-16LE";
    for (int round = 0; round < 20000; ++round) ExpectSameAsIconv(set, RandomUtf16(rng, big_endian));
  }
}

TEST(DirectDecode, Utf16EdgeCasesMatchIconv) {
  for (const std::string& set : {std::string("UTF-16LE"), std::string("UTF-16BE")}) {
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
    ExpectSameAsIconv(set, every);
    for (int b = 0; b < 256; ++b) {
      ExpectSameAsIconv(set, std::string("ab") + static_cast<char>(b) + "cd");
      // Inside and after runs of ASCII longer than the eight bytes copied at once.
      ExpectSameAsIconv(set, std::string(13, 'x') + static_cast<char>(b) + std::string(17, 'y'));
    }
    for (int round = 0; round < 500; ++round) {
      std::string bytes;
      for (int n = length(rng); n > 0; --n) bytes.push_back(static_cast<char>(byte(rng)));
      ExpectSameAsIconv(set, bytes);
    }
  }
}

TEST(DirectDecode, OtherSetsAreLeftToIconv) {
  std::string out;
  for (const std::string set : {"GB18030", "CP1255", "CP1258", "UTF-8", "UTF-16", "SHIFT_JIS", "NO-SUCH-SET"})
    EXPECT_FALSE(AppendDirect(set, "abc", out).has_value()) << set;
  EXPECT_TRUE(out.empty());
}

TEST(DirectDecode, AppendsAfterWhatOutHolds) {
  std::string out = "kept ";
  EXPECT_TRUE(AppendUtf16AsUtf8(std::string("h\0i\0", 4), false, out));
  EXPECT_TRUE(AppendSingleByteAsUtf8("\x80", SingleByteCodePage::Named("CP1252"), out));
  EXPECT_EQ(out, "kept hi\xE2\x82\xAC");
}

}  // namespace
}  // namespace quorvel::extract::codepage
