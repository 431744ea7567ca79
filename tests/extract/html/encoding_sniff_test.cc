/*
 * Checks how the encoding of an HTML page is chosen from its bytes and the charset named by its
 * transport. A table drives SniffHtmlEncoding through the order of precedence: byte order mark,
 * known transport charset, meta declaration, then windows-1252. A second test calls the label
 * extraction for a meta content attribute directly.
 */
#include "extract/html/encoding_sniff.h"

#include <gtest/gtest.h>

namespace quorvel::extract::html {
namespace {

struct Case {
  const char* label;
  std::string bytes;
  std::string transport;
  std::string name;
  // True in the rows decided by a byte order mark or a known transport charset; a meta declaration
  // or the fallback leaves it false.
  bool certain;
};

class SniffTest : public ::testing::TestWithParam<Case> {};

TEST_P(SniffTest, FindsTheEncoding) {
  SniffedEncoding e = SniffHtmlEncoding(GetParam().bytes, GetParam().transport);
  EXPECT_EQ(e.name, GetParam().name);
  EXPECT_EQ(e.certain, GetParam().certain);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SniffTest,
    ::testing::Values(
        Case{"bom_beats_all", "\xEF\xBB\xBF<meta charset=gbk>", "gbk", "UTF-8", true},
        Case{"transport_charset", "<meta charset=big5>", "gb2312", "GBK", true},
        Case{"unknown_transport_ignored", "<meta charset=big5>", "nonsense", "Big5", false},
        Case{"meta_charset", "<html><head><meta charset=\"GB2312\">", "", "GBK", false},
        Case{"meta_http_equiv",
             "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=shift_jis\">", "",
             "Shift_JIS", false},
        Case{"meta_content_needs_pragma", "<meta content=\"text/html; charset=gbk\">", "",
             "windows-1252", false},
        Case{"meta_in_comment_ignored", "<!-- <meta charset=gbk> --><p>x", "", "windows-1252", false},
        Case{"meta_utf16_means_utf8", "<meta charset=utf-16>", "", "UTF-8", false},
        Case{"meta_after_1024_bytes_ignored", std::string(1100, ' ') + "<meta charset=gbk>", "",
             "windows-1252", false},
        Case{"unterminated_meta", "<meta charset=\"gbk", "", "windows-1252", false},
        Case{"nothing_declared", "<p>plain</p>", "", "windows-1252", false}),
    [](const auto& info) { return info.param.label; });

// A charset counts only when an equals sign follows: in the third input charsetx is passed over
// and big5 is found. An unclosed quote gives an empty label, the same as no charset at all.
TEST(CharsetFromMetaContent, ExtractsTheLabel) {
  EXPECT_EQ(CharsetFromMetaContent("text/html; charset=gbk"), "gbk");
  EXPECT_EQ(CharsetFromMetaContent("text/html;CHARSET = 'utf-8' "), "utf-8");
  EXPECT_EQ(CharsetFromMetaContent("charsetx; charset=big5;x"), "big5");
  EXPECT_EQ(CharsetFromMetaContent("text/html; charset=\"unterminated"), "");
  EXPECT_EQ(CharsetFromMetaContent("text/html"), "");
}

}  // namespace
}  // namespace quorvel::extract::html
