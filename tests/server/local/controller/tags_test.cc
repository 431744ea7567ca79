// "/tag_file" and "/get_tags" on real stores: counts and dates of t_tag follow the tags newly
// given to files, and never go down.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bean/tag.h"
#include "server/local/controller/api_fixture.h"

namespace quorvel::server::local::testing {
namespace {

// Tags one indexed image over HTTP, then reads the tag rows and the image's own tag string
// straight from the stores, so route and storage are checked together. Tag() sends the complete
// list each time. What counts as new depends on the list the previous call left, so the order of
// calls within a test matters.
class TagRouteTest : public LocalApiTest {
 protected:
  void SetUp() override {
    LocalApiTest::SetUp();
    Add("image", service::testing::Row("/p/cat.jpg", 100, 10, "jpg"));
  }
  Reply Tag(const std::vector<std::string>& tags) {
    return Post("/tag_file", nlohmann::json{{"file_cati", "image"}, {"id", "/p/cat.jpg"}, {"tags", tags}}.dump());
  }
  std::vector<bean::Tag> Tags() {
    std::vector<bean::Tag> rows;
    Store("commondoc").CommonSelect("select * from t_tag order by tag_value", {}, rows);
    return rows;
  }
  std::string FileTags() {
    std::vector<bean::FileInfo> rows;
    Store("image").CommonSelect("select tags from t_file where id = '/p/cat.jpg'", {}, rows);
    return rows.at(0).Tags;
  }
  static std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  }
};

TEST_F(TagRouteTest, CountsOnlyNewlyGivenTagsAndNeverLowersACount) {
  const std::int64_t before = Now();
  EXPECT_EQ(Tag({"a"}).body, FullSuccess("{}", ""));
  EXPECT_EQ(Tag({"a", "b"}).status, 200);
  // The stored form has a newline before, between and after the tags, so an empty list is stored
  // as two newlines.
  EXPECT_EQ(FileTags(), "\na\nb\n");
  auto tags = Tags();
  ASSERT_EQ(tags.size(), 2u);
  // Row 0 is a: the second call named it again, but the file already had it, so only b was counted
  // then.
  EXPECT_EQ(tags[0].ReferNum, 1);
  EXPECT_EQ(tags[1].ReferNum, 1);
  EXPECT_GE(tags[1].ReferLastDate, before);
  EXPECT_LE(tags[1].ReferLastDate, Now());

  Tag({"a", "b"});  // the same again: nothing new
  Tag({});          // dropped: the counts stay
  EXPECT_EQ(FileTags(), "\n\n");
  // The list before this call is empty, so each entry counts: a goes from 1 to 2, and x from
  // nothing to 2, as duplicates are not merged.
  Tag({"x", "x", "a"});
  tags = Tags();
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_EQ(tags[0].ReferNum, 2) << "a was given again after being dropped";
  EXPECT_EQ(tags[1].ReferNum, 1);
  EXPECT_EQ(tags[2].ReferNum, 2) << "x named twice";
  EXPECT_EQ(FileTags(), "\nx\nx\na\n");
}

TEST_F(TagRouteTest, AFileThatIsNotIndexedChangesNothing) {
  const auto got = Post("/tag_file", R"({"file_cati":"image","id":"/p/none.jpg","tags":["z"]})");
  EXPECT_EQ(got.status, 500);
  EXPECT_TRUE(got.body.empty());
  EXPECT_TRUE(Tags().empty());
}

TEST_F(TagRouteTest, GetTagsMatchesByLikeNewestFirst) {
  Store("commondoc").CommonRun(
      "insert into t_tag(tag_value, refer_num, refer_last_date) values ('abc', 1, 10), ('ABX', 1, 30), ('zzz', 1, 20)");
  // In LIKE the underscore stands for exactly one character, so abc matches and ABX does not.
  EXPECT_EQ(Post("/get_tags", R"({"keyword":"a_c"})").body,
            FullSuccess(R"([{"tag_value":"abc","refer_num":1,"refer_last_date":10}])", ""));
  // Without a keyword every row matches; the dates 30, 20, 10 give ABX, zzz, abc.
  const auto all = nlohmann::json::parse(Post("/get_tags", "{}").body)["data"];
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["tag_value"], "ABX");
  EXPECT_EQ(all[1]["tag_value"], "zzz");
  EXPECT_EQ(Post("/get_tags", R"({"keyword":"nothing"})").body, FullSuccess("[]", ""));
}

}  // namespace
}  // namespace quorvel::server::local::testing
