// gleand's "/extract" handler with a small budget: a hostile document ends within it as a failed
// extraction that names the limit, and the next document is extracted normally.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "extract/zip/zip_maker.h"
#include "cmd/gleand/extract_handler.h"
#include "support/scratch_dir.h"
#include "tools/budget/hostile_documents.h"

namespace quorvel::gleand {
namespace {

using testing::ScratchDir;
using testing::WriteText;

const extract::isolate::Budget kSmall{std::chrono::seconds(3), 256};

nlohmann::json ExtractPath(extract::convert::BoundedText& extraction, const std::string& path) {
  RequestBody body;
  body.text = nlohmann::json{{"path", path}}.dump();
  const HttpReply reply = Extract(body, extraction);
  EXPECT_EQ(reply.status, 200);
  return nlohmann::json::parse(reply.body);
}

TEST(ExtractBudget, ADocxWithAHugeAttributeStopsAtTheTimeLimitAndTheNextDocumentIsRead) {
  // One attribute of 64 MiB (a small file: it compresses well). The parser scans the unfinished
  // token again with every chunk it is given, so the cost grows with the square of its length.
  ScratchDir dir;
  extract::convert::BoundedText extraction(kSmall);
  WriteText(dir / "hostile.docx", testing::MakeZip(testing::DocxMembers("hostile", std::size_t{64} << 20)));
  WriteText(dir / "plain.docx", testing::MakeZip(testing::DocxMembers("quietwords", 0)));

  const nlohmann::json hostile = ExtractPath(extraction, dir / "hostile.docx");
  EXPECT_EQ(hostile["status"], 1);
  EXPECT_EQ(hostile["error_info"], "extraction stopped: time limit 3 s");
  EXPECT_EQ(hostile["str"], "");

  const nlohmann::json plain = ExtractPath(extraction, dir / "plain.docx");
  EXPECT_EQ(plain["status"], 0);
  EXPECT_EQ(plain["error_info"], "");
  EXPECT_NE(plain["str"].get<std::string>().find("quietwords"), std::string::npos);
}

TEST(ExtractBudget, ADocxWithA500KiBAttributeIsReadWithinTheBudget) {
  ScratchDir dir;
  extract::convert::BoundedText extraction(kSmall);
  WriteText(dir / "long.docx", testing::MakeZip(testing::DocxMembers("longwords", 500 * 1024)));
  const nlohmann::json long_attribute = ExtractPath(extraction, dir / "long.docx");
  EXPECT_EQ(long_attribute["status"], 0);
  EXPECT_EQ(long_attribute["error_info"], "");
  EXPECT_NE(long_attribute["str"].get<std::string>().find("longwords"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::gleand
