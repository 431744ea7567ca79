/*
 * Checks the steps that turn one MOBI record into text, each called directly and without a book
 * around it: finding the record's real size, LZ77 decompression, reading bits, and expanding
 * Huffman codes into phrases. fromLZ77 reports bad input by throwing, while HuffDic::Decompress
 * returns a false result. A HuffDic gathers its output in buf across nested phrases, so tests that
 * make several attempts call Reset between them.
 */
#include <gtest/gtest.h>

#include "extract/mobi/book.h"
#include "extract/mobi/huffdic.h"
#include "extract/mobi/lz77.h"
#include "extract/mobi/book_builder.h"

namespace quorvel::extract::mobi {
namespace {

using testing::Be;

struct Lz77Case {
  const char* label;
  // May hold zero bytes; such values are built with an explicit length, since a plain literal
  // would end at the first zero.
  std::string input;
  std::string output;
};

class Lz77Test : public ::testing::TestWithParam<Lz77Case> {};

TEST_P(Lz77Test, Decompresses) { EXPECT_EQ(fromLZ77(GetParam().input), GetParam().output); }

// A back-reference is two bytes: without the top two bits, the value shifted right by 3 is the
// distance and its low 3 bits plus 3 are the length. 0x80 0x20 gives 32 >> 3 = 4 and 0 + 3 = 3.
// With the second byte missing, 0x81 reads as 0x81 0x00: distance 32, length 3. "\x05" stands
// apart from "ab" because a and b would be read as further hex digits.
INSTANTIATE_TEST_SUITE_P(
    Table, Lz77Test,
    ::testing::Values(
        Lz77Case{"space_and_letter", "\xC1", " A"},
        Lz77Case{"plain_bytes", std::string("ab\0c", 4), std::string("ab\0c", 4)},
        Lz77Case{"literal_run", "\x03\xE4\xBD\xA0!", "\xE4\xBD\xA0!"},
        // distance 4, length 3 -> "abc" again
        Lz77Case{"back_reference", "abcd\x80\x20", "abcdabc"},
        // distance 1, length 10: the copy overlaps itself
        Lz77Case{"overlapping_copy", "a\x80\x0F", std::string(11, 'a')},
        Lz77Case{"literal_run_cut_short", "\x05" "ab", "ab"},
        Lz77Case{"missing_operand_reads_as_zero", std::string(40, 'a') + "\x81", std::string(43, 'a')}),
    [](const auto& info) { return info.param.label; });

TEST(Lz77, OutputStopsAt4096Bytes) {
  std::string input = "a";
  for (int i = 0; i < 600; ++i) input += "\x80\x0F";  // 600 copies of 10 bytes
  // The first byte and 409 copies make 4091 bytes, so the bound falls inside the next copy, which
  // has to stop after 5 of its 10 bytes.
  EXPECT_EQ(fromLZ77(input), std::string(kLz77RecordSize, 'a'));
}

TEST(Lz77, BackReferencesOutsideTheOutputAreAFileIssue) {
  // The distances are 3 with only 2 bytes written, 1 with nothing written, and 0, which points at
  // no earlier byte.
  for (std::string bad : {std::string("ab\x80\x18"), std::string("\x80\x08"), std::string("ab\x80\x00", 4)}) {
    EXPECT_THROW(fromLZ77(bad), ExtractFailure) << bad.size();
  }
}

struct SizeCase {
  const char* label;
  std::string record;
  std::uint32_t trailers;
  bool multibyte;
  // The bytes left after stripping, or -1 when the entries do not fit in the record.
  std::int64_t size;
};

class RealRecordSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RealRecordSizeTest, StripsTrailingEntries) {
  EXPECT_EQ(GetRealRecordSize(GetParam().record, GetParam().trailers, GetParam().multibyte), GetParam().size);
}

// Sized entries come off first, from the end, and a size includes its own bytes: 0x83 removes 3.
// The multibyte entry is then read from the new last byte, whose low two bits plus one give its
// length. In trailer_then_multibyte, 0x82 removes 2 bytes and 0x00 removes 1, which leaves "text".
INSTANTIATE_TEST_SUITE_P(
    Table, RealRecordSizeTest,
    ::testing::Values(
        SizeCase{"none", "textdata", 0, false, 8},
        SizeCase{"one_trailer", "text" "\x01\x02\x83", 1, false, 4},
        // a size spread over two bytes: 0x81 starts it, 0x00 continues: (1 << 7) | 0 = 128
        SizeCase{"two_byte_trailer_size", std::string(126, 'x') + std::string("\x81\x00", 2), 1, false, 0},
        SizeCase{"two_trailers", "text" "\x81" "\x01\x82", 2, false, 4},
        SizeCase{"multibyte", "text" "ab\x02", 0, true, 4},
        SizeCase{"trailer_then_multibyte", std::string("text" "\x00" "\x01\x82", 7), 1, true, 4},
        SizeCase{"trailer_too_large", "ab\x85", 1, false, -1},
        SizeCase{"too_short_for_a_trailer", "\x81", 1, false, -1},
        SizeCase{"multibyte_on_empty", "\x81", 1, true, -1},
        SizeCase{"multibyte_too_large", "\x03", 0, true, -1}),
    [](const auto& info) { return info.param.label; });

TEST(BitReader, PeeksPastTheEndAsZeroAndRefusesWideReads) {
  BitReader bits(std::string_view("\xA5\xFF", 2));
  EXPECT_EQ(*bits.Peek(4), 0xAu);
  bits.Advance(4);
  // The 12 bits left, 0x5FF, sit at the top and 20 zero bits fill the rest. Peek does not consume,
  // so 12 bits still remain after it.
  EXPECT_EQ(*bits.Peek(32), 0x5FF00000u);
  EXPECT_EQ(bits.Remaining(), 12u);
  auto wide = bits.Peek(33);
  ASSERT_FALSE(wide.has_value());
  EXPECT_EQ(wide.error().text, "Peek: bitsCount>32");
}

// A dictionary whose every code is 8 bits long and names entry 255 - code. Entry k of the body
// is given by `entries` as (head, bytes).
HuffDic EightBitDictionary(const std::vector<std::pair<std::uint16_t, std::string>>& entries) {
  HuffDic dic;
  dic.codeLength = 8;
  // Length 8, the flag 0x80 and the maximum 255, the same in each slot: code 254 names entry 255 -
  // 254 = 1.
  for (auto& c : dic.cacheTable) c = 8 | 0x80 | (255u << 8);
  std::string offsets, data;
  for (const auto& [head, bytes] : entries) {
    // Offsets count from the start of the body, past a full table of 256 two-byte slots. If entry
    // 0 is "abc" with its head, 5 bytes, entry 1 starts at 517.
    offsets += Be(2 * 256 + data.size(), 2);
    data += Be(head, 2) + bytes;
  }
  // The table is padded to its full size before the data is joined on, or the offsets computed
  // above would point too far.
  offsets.resize(2 * 256, '\0');
  // Static, so the bodies outlive each dictionary. When the vector grows, the strings are moved; a
  // body has at least 512 bytes and keeps its heap buffer, so earlier views stay valid.
  static std::vector<std::string> bodies;  // the dictionary views these
  bodies.push_back(offsets + data);
  dic.dicts.push_back(bodies.back());
  return dic;
}

std::string Code(std::uint32_t entry) { return std::string(1, static_cast<char>(255 - entry)); }

TEST(HuffDic, DecodesLiteralAndNestedPhrases) {
  // A head without the high bit gives the length of a phrase that is itself made of codes: entry 2
  // holds two codes and expands to entries 0 and 1.
  HuffDic dic = EightBitDictionary({{0x8000 | 3, "abc"}, {0x8000 | 3, "中"}, {2, Code(0) + Code(1)}});
  ASSERT_TRUE(dic.Decompress(Code(2) + Code(0)));
  EXPECT_EQ(dic.buf, "abc中abc");
  EXPECT_TRUE(dic.recursionGuard.empty());
}

TEST(HuffDic, RefusesInvalidEntries) {
  HuffDic dic = EightBitDictionary({{0x8000 | 200, std::string(200, 'x')}, {0x8000 | 50, "short"}});
  dic.Reset();
  EXPECT_FALSE(dic.Decompress(Code(0)));  // a literal above 127 bytes
  dic.Reset();
  EXPECT_FALSE(dic.Decompress(Code(1)));  // runs past the body
  dic.Reset();
  EXPECT_FALSE(dic.Decompress(Code(300 - 256) + std::string(1, '\0')));  // no such dictionary
}

struct BlowUpCase {
  const char* label;
  // "x" makes the output grow until its size is bounded. The empty literal adds nothing, so only a
  // bound on the work itself can end that case.
  std::string last_phrase;  // the literal at the bottom of the chain
};

class HuffDicBoundsTest : public ::testing::TestWithParam<BlowUpCase> {};

// Entry k expands to eight copies of entry k + 1, 31 levels deep: 8^31 literals unless bounded.
TEST_P(HuffDicBoundsTest, ExponentialPhrasesStopAtTheBounds) {
  std::vector<std::pair<std::uint16_t, std::string>> entries;
  for (std::uint32_t k = 0; k < 31; ++k) {
    std::string eight;
    for (int i = 0; i < 8; ++i) eight += Code(k + 1);
    entries.push_back({static_cast<std::uint16_t>(eight.size()), eight});
  }
  const std::string& last = GetParam().last_phrase;
  entries.push_back({static_cast<std::uint16_t>(0x8000 | last.size()), last});
  HuffDic dic = EightBitDictionary(entries);
  dic.Reset();
  EXPECT_FALSE(dic.Decompress(Code(0)));
  EXPECT_LE(dic.buf.size(), kMaxHuffRecordOutput);
}

INSTANTIATE_TEST_SUITE_P(Table, HuffDicBoundsTest,
                         ::testing::Values(BlowUpCase{"growing_output", "x"}, BlowUpCase{"empty_literals", ""}),
                         [](const auto& info) { return info.param.label; });

TEST(HuffDic, SameEntryNumberInAnotherDictionaryIsNoCycle) {
  // Two dictionaries of 128 entries: index 128 is entry 0 of the second, index 0 entry 0 of the
  // first. 128 expands to 0, which expands to the literal at index 1.
  HuffDic dic = EightBitDictionary({{1, Code(1)}, {0x8000 | 2, "ok"}});
  HuffDic second = EightBitDictionary({{1, Code(0)}});
  // With 7 bits the index splits into dictionary and entry: 128 >> 7 = 1 and 128 & 127 = 0. A
  // cycle check that compared entry numbers alone would take the step from 128 to 0 for a repeat.
  dic.codeLength = 7;
  dic.dicts = {dic.dicts[0], second.dicts[0]};
  dic.Reset();
  ASSERT_TRUE(dic.Decompress(Code(128)));
  EXPECT_EQ(dic.buf, "ok");
}

TEST(HuffDic, CyclesAndDeepChainsFail) {
  HuffDic cycle = EightBitDictionary({{1, Code(0)}});
  cycle.Reset();
  EXPECT_FALSE(cycle.Decompress(Code(0)));

  std::vector<std::pair<std::uint16_t, std::string>> chain;
  // No entry repeats in this chain, so only a limit on depth can refuse it; the literal at its end
  // is not reached and the output stays empty.
  for (std::uint32_t k = 0; k < 100; ++k) chain.push_back({1, Code(k + 1)});
  chain.push_back({0x8000 | 1, "z"});
  HuffDic deep = EightBitDictionary(chain);
  deep.Reset();
  EXPECT_FALSE(deep.Decompress(Code(0)));
  EXPECT_EQ(deep.buf, "");
}

}  // namespace
}  // namespace quorvel::extract::mobi
