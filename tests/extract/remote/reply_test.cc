// How a reply of the extraction API, and a path's extension, decide a result.
#include <gtest/gtest.h>

#include "extract/remote/client/extract_call.h"
#include "extract/remote/remote.h"

namespace quorvel::extract::remote {
namespace {

struct ReplyCase {
  const char* body;
  int code;
  const char* text;
  const char* error;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.body; }

class DecodeExtractReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(DecodeExtractReplyTest, GivesCodeTextAndError) {
  const ReplyCase& c = GetParam();
  const ExtractResult r = client::DecodeExtractReply(c.body);
  EXPECT_EQ(r.code, c.code);
  EXPECT_EQ(r.text, c.text);
  EXPECT_EQ(r.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, DecodeExtractReplyTest,
    ::testing::Values(
        ReplyCase{R"({"str":"hello","status":0,"error_info":""})", ExtractOk, "hello", ""},
        ReplyCase{R"({"str":"","status":0,"error_info":""})", ExtractOk, "", ""},
        // a failing extraction passes on its partial text
        ReplyCase{R"({"str":"part","status":1,"error_info":"boom"})", ExtractServiceError, "part", "has err:boom"},
        ReplyCase{R"({"str":"","status":1,"error_info":"open /x: no such file"})", ExtractServiceError, "",
                  "has err:open /x: no such file"},
        // an error page or a failure handler's reply is a failure, never an extracted text
        ReplyCase{"<html>502 Bad Gateway</html>", ExtractServiceError, "", "has err:reply is not a JSON object"},
        ReplyCase{"", ExtractServiceError, "", "has err:reply is not a JSON object"},
        ReplyCase{R"(["str"])", ExtractServiceError, "", "has err:reply is not a JSON object"},
        ReplyCase{R"({"errors":"unknowerror"})", ExtractServiceError, "", "has err:unknowerror"},
        ReplyCase{R"({"errors":[null]})", ExtractServiceError, "", "has err:[null]"},
        // any status but 1 is success; fields of the wrong kind keep their defaults
        ReplyCase{R"({"str":"x","status":2})", ExtractOk, "x", ""},
        ReplyCase{R"({"str":5,"status":"1"})", ExtractOk, "", ""}));

struct PathCase {
  const char* path;
  bool pdf;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.path; }

class IsPdfPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(IsPdfPathTest, GoesToThePdfServiceByExtension) { EXPECT_EQ(IsPdfPath(GetParam().path), GetParam().pdf); }

INSTANTIATE_TEST_SUITE_P(Paths, IsPdfPathTest,
                         ::testing::Values(PathCase{"/d/report.pdf", true}, PathCase{"/d/REPORT.PDF", true},
                                           PathCase{"/d/scan.xpdf", true}, PathCase{"/d/a.pdf.txt", false},
                                           PathCase{"/d/pdf", false}, PathCase{"/d.pdf/readme", false},
                                           PathCase{"/d/x.df", false}, PathCase{"/d/notes", false}));

}  // namespace
}  // namespace quorvel::extract::remote
