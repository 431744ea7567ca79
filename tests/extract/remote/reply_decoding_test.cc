// The fast reading of an extraction reply against the field table's reading that it replaced:
// for odd and damaged replies both must give the same result.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "extract/remote/bean/extract_bean.h"
#include "extract/remote/client/extract_reply.h"

namespace quorvel::extract::remote {
namespace {

using client::ExtractResult;

// The reading as it was: nlohmann's parse, then the field table's lenient decoding.
ExtractResult FieldTableReading(const std::string& body) {
  const auto j = nlohmann::json::parse(body, nullptr, false);
  if (!j.is_object()) return {"", client::ExtractServiceError, "has err:reply is not a JSON object"};
  if (auto errors = j.find("errors"); errors != j.end()) {
    const std::string shown = errors->is_string() ? errors->get<std::string>()
                                                  : errors->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return {"", client::ExtractServiceError, "has err:" + shown};
  }
  bean::ExtractRes res;
  bean::DecodeExtractRes(body, res);
  if (res.Status == bean::kExtractFailed) return {res.Str, client::ExtractServiceError, "has err:" + res.ErrorInfo};
  return {res.Str, client::ExtractOk, ""};
}

void ExpectSameReading(const std::string& body) {
  const ExtractResult want = FieldTableReading(body);
  const ExtractResult got = client::DecodeExtractReply(body);
  EXPECT_EQ(got.code, want.code) << body;
  EXPECT_EQ(got.text, want.text) << body;
  EXPECT_EQ(got.error, want.error) << body;
}

class OddReplyTest : public ::testing::TestWithParam<std::string> {};

TEST_P(OddReplyTest, ReadsAsTheFieldTableDid) { ExpectSameReading(GetParam()); }

std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

INSTANTIATE_TEST_SUITE_P(
    Replies, OddReplyTest,
    ::testing::Values(
        // repeated keys: the last counts, also when it has the wrong kind
        R"({"str":"a","str":"b","status":1,"error_info":"e"})", R"({"str":"a","str":5})",
        R"({"status":1,"status":0})", R"({"status":0,"status":"1"})",
        // statuses that are no int
        R"({"str":"a","status":1.0})", R"({"str":"a","status":-0})", R"({"str":"a","status":1e0})",
        R"({"str":"a","status":-1})", R"({"str":"a","status":2147483647})", R"({"str":"a","status":2147483648})",
        R"({"str":"a","status":-2147483649})", R"({"str":"a","status":4294967297})",
        R"({"str":"a","status":18446744073709551615})", R"({"str":"a","status":18446744073709551616})",
        R"({"str":"a","status":123456789012345678901234567890})", R"({"str":"a","status":true})",
        R"({"str":"a","status":null})", R"({"str":null,"status":1,"error_info":null})",
        // numbers elsewhere that one parser or the other may refuse
        R"({"str":"a","x":1e400})", R"({"str":"a","x":-1e400})", R"({"str":"a","x":1e-400})",
        R"({"str":"a","x":01})", R"({"str":"a","x":1.})", R"({"str":"a","x":.5})", R"({"str":"a","x":-})",
        // escapes, surrogates and bytes in strings
        R"({"str":"a\u0000b\"\\\/\b\f\n\r\t"})", R"({"str":"\ud83d\ude00"})", R"({"str":"\ud800"})",
        R"({"str":"\udc00x"})", R"({"str":"\ud800\u0041"})", R"({"str":"\x"})", R"({"str":"\u12"})",
        std::string("{\"str\":\"a\x01b\"}"), std::string("{\"str\":\"\xC3\x28\"}"), std::string("{\"str\":\"\xC0\xAF\"}"),
        std::string("{\"str\":\"\xED\xA0\x80\"}"), std::string("{\"str\":\"\xF4\x90\x80\x80\"}"),
        std::string("{\"str\":\"\xE4\xB8\"}"), std::string("{\"str\":\"\xE4\xB8\xAD\xE6\x96\x87\"}"),
        std::string("{\"str\xFF\":\"a\"}"),
        // keys spelt with escapes, and keys that only look alike
        R"({"st\u0072":"a","status":1})", R"({"Str":"a","STATUS":1})", R"({"str ":"a"})",
        // the failure handler's reply, and "errors" deeper down
        R"({"errors":{"a":[1,2.5,"x"]},"status":0})", R"({"str":{"errors":1},"status":1,"error_info":"e"})",
        // frames around the object
        "\xEF\xBB\xBF{\"str\":\"a\"}", " \t\r\n{\"str\":\"a\"} \n", R"({"str":"a"} x)", R"({"str":"a"}{})",
        R"({"str":"a",})", R"({"str":"a")", "{}", "null", R"("str")", "1", std::string("{\"str\":\"a\"}\0", 12),
        // nesting deeper than simdjson's default limit
        R"({"str":"a","x":)" + Nested(2000) + "}", R"({"str":"a","x":)" + Nested(500) + "}"));

// Replies damaged at random places, as a broken or hostile service might send them.
TEST(DamagedReplyTest, ReadsAsTheFieldTableDid) {
  const std::string base =
      R"({"str":"季度报告 quarterly \"report\"\n\t\u00e9\ud83d\ude00 x","status":1,"error_info":"open /x: no"})";
  const char kBytes[] = {'"', '\\', '{', '}', ',', ':', '1', '0', '-', 'e', '.', 'u', 'n', ' ', '\x01', '\xC3', '\xFF', '\x80'};
  std::mt19937 random(14);
  for (int round = 0; round < 3000; ++round) {
    std::string body = base;
    const int changes = 1 + static_cast<int>(random() % 3);
    for (int k = 0; k < changes; ++k) {
      const std::size_t at = random() % body.size();
      switch (random() % 3) {
        case 0: body[at] = kBytes[random() % sizeof kBytes]; break;
        case 1: body.erase(at, 1); break;
        default: body.insert(at, 1, kBytes[random() % sizeof kBytes]);
      }
    }
    ExpectSameReading(body);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace quorvel::extract::remote
