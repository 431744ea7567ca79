#include "cmd/gleand/extract_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/remote/bean/extract_bean.h"

namespace {

namespace bean = quorvel::extract::remote::bean;

// The reply writer gives exactly the field table's JSON for every kind of text.
TEST(ExtractReply, SameBytesAsTheFieldTableEncoder) {
  std::vector<std::string> texts = {
      "",
      "plain words",
      "quote \" backslash \\ slash / tab \t line \n return \r feed \f back \b bell \x07 nul " + std::string(1, '\0'),
      "del \x7F and escapes at the end\"",
      "季度报告 décrit 😀 \xEF\xBB\xBF",
      "ill-formed \xC3 \xED\xA0\x80 \xF4\x90\x80\x80 \xC0\xAF end",
      "cut at the end \xE5\xAD",
  };
  // Each kind of byte at every place in and across the eight-byte words the writer skips over,
  // between ASCII letters and between East Asian characters.
  const auto repeat = [](std::size_t n, const std::string& piece) {
    std::string s;
    for (std::size_t k = 0; k < n; ++k) s += piece;
    return s;
  };
  for (const std::string special : {"\"", "\\", "\x1F", "\x01", "\x7F", " ", "\xC3\xA9", "\xE5\xAD\xA3", "\xC3", "\xFF"}) {
    for (const std::string pad : {"a", "\xE4\xB8\xAD"}) {
      for (std::size_t at = 0; at < 17; ++at) texts.push_back(repeat(at, pad) + special + repeat(17 - at, pad));
    }
  }
  for (const auto& text : texts) {
    for (const auto& error : {std::string(), std::string("stopped: \"limit\" \xFF")}) {
      bean::ExtractRes res;
      res.Str = text;
      res.ErrorInfo = error;
      res.Status = error.empty() ? bean::kExtractOk : bean::kExtractFailed;
      EXPECT_EQ(quorvel::gleand::EncodeExtractReply(res), bean::EncodeExtractRes(res)) << text;
    }
  }
}

}  // namespace
