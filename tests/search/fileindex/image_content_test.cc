// The image-text indexer on real category stores: which status and text each outcome of the
// recognition writes, under which id, and that an image without an index row gets nothing.
#include "search/fileindex/index_image_file_content.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "datastore/content_status.h"
#include "datastore/count_row.h"
#include "datastore/store_fixture.h"
#include "search/fileindex/content_messages.h"
#include "support/scratch_dir.h"

namespace quorvel::fileindex {
namespace {

using datastore::Column;
using datastore::ContentStatus;
using extract::remote::client::ExtractResult;

// One result row for CommonSelect, which fills the members through Fields by column name.
struct StatusAndText {
  std::int64_t ContentStatus = -1;
  std::string Content;
  bool operator==(const StatusAndText&) const = default;
  // Lets a failed comparison print the status and the text.
  friend void PrintTo(const StatusAndText& s, std::ostream* os) { *os << s.ContentStatus << " \"" << s.Content << "\""; }
  static constexpr auto Fields() {
    return std::tuple{fields::Make("ContentStatus", "content_status", &StatusAndText::ContentStatus),
                      fields::Make("Content", "content", &StatusAndText::Content)};
  }
};

// Stands in for the recognition service: a test sets reply_ before indexing, and asked_ collects
// the paths the indexer passed on.
class ImageContentTest : public datastore::testing::OpenStoresTest {
 protected:
  // Writes a file and, unless indexed is false, its index row. The bytes are no real image, which
  // does not matter because the reply is canned.
  std::string Image(const std::string& name, bool indexed = true) {
    const std::string path = dir_ + "/" + name;
    quorvel::testing::WriteText(path, "image bytes");
    if (indexed) Row(path);
    return path;
  }
  void Row(const std::string& id) {
    Store("image").CommonRun("insert into t_file(id, file_name, content_status) values(?, 'x', 4)", {id});
  }
  // The row's status and text; none when the image has no text row.
  std::optional<StatusAndText> Stored(const std::string& id) {
    std::vector<StatusAndText> rows;
    // Starts from t_content, so a text row without an index row would still be returned, with
    // status -1.
    Store("image").CommonSelect(
        "select coalesce(f.content_status, -1) as content_status, c.content as content from t_content c "
        "left join t_file f on f.id = c.id where c.id = ?",
        {id}, rows);
    // Keeps "no text row" apart from a row whose text is empty.
    if (rows.empty()) return std::nullopt;
    return rows.front();
  }
  Expected<void> Index(const std::string& path) {
    // Builds a new indexer for each call, so nothing but the store carries over from one call to
    // the next.
    IndexImageFileContent indexer({*stores_, [this](const std::string& p) {
                                     asked_.push_back(p);
                                     return reply_;
                                   }});
    return indexer.IndexImageContent(path);
  }

  ExtractResult reply_;
  std::vector<std::string> asked_;
};

TEST_F(ImageContentTest, WritesTheStatusAndTextOfEachOutcome) {
  using extract::remote::client::ExtractOk;
  using extract::remote::client::ExtractServiceError;
  using extract::remote::client::ExtractTransportError;
  // A reply without text is still a success with status kDone. Service and transport errors both
  // give kFailed and an empty text, and the service's message comes back as the error.
  struct Case {
    const char* name;
    ExtractResult reply;
    ContentStatus status;
    std::string text;
    std::optional<std::string> error;  // none: success
  };
  const Case cases[] = {
      {"text", {"灯塔 lighthouse", ExtractOk, ""}, ContentStatus::kDone, "灯塔 lighthouse", std::nullopt},
      {"no text", {"", ExtractOk, ""}, ContentStatus::kDone, "", std::nullopt},
      {"no image", {"", ExtractServiceError, "couldnot find any text"}, ContentStatus::kFailed, "",
       "couldnot find any text"},
      {"bad image", {"", ExtractServiceError, "error for image"}, ContentStatus::kFailed, "", "error for image"},
      {"unreachable", {"", ExtractTransportError, "Connection refused"}, ContentStatus::kFailed, "",
       "Connection refused"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new name for each case, so that no case sees the row written by the one before.
    const std::string path = Image("img" + std::to_string(n++) + ".png");
    reply_ = c.reply;
    const Expected<void> done = Index(path);
    EXPECT_EQ(done.has_value(), !c.error);
    if (!done && c.error) {
      EXPECT_EQ(done.error().text, *c.error);
    }
    // Checked for failures too: a failed recognition must still leave its status and an empty text
    // row.
    EXPECT_EQ(Stored(path), (StatusAndText{Column(c.status), c.text}));
  }
}

TEST_F(ImageContentTest, AMissingFileIsMarkedMissingWithoutAskingTheService) {
  const std::string gone = dir_ + "/gone.png";
  // The index row exists but the file was never written, as when a file is deleted after the walk.
  Row(gone);
  const Expected<void> done = Index(gone);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text, "stat " + gone + ": No such file or directory");
  EXPECT_EQ(Stored(gone), (StatusAndText{Column(ContentStatus::kMissing), ""}));
  // The file check has to come before the request, since there is nothing to recognize.
  EXPECT_TRUE(asked_.empty());
}

TEST_F(ImageContentTest, AnImageWithoutAnIndexRowGetsNoTextAndFails) {
  const std::string loose = Image("loose.png", /*indexed=*/false);
  // A reply that would succeed, so that the refusal can only come from the lacking index row.
  reply_ = {"text", extract::remote::client::ExtractOk, ""};
  const Expected<void> done = Index(loose);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text, msg::kImageNotIndexedText);
  EXPECT_EQ(Stored(loose), std::nullopt);
  // Counts the whole table, because a lookup by this path alone would miss a text stored under
  // another id.
  EXPECT_EQ(datastore::testing::CountOf(Store("image"), "select count(1) as total from t_content"), 0);
  EXPECT_TRUE(asked_.empty());
}

TEST_F(ImageContentTest, AnUncleanPathIsAskedAndStoredByItsCleanId) {
  const std::string path = Image("shot.png");
  reply_ = {"words", extract::remote::client::ExtractOk, ""};
  // The test creates no folder "sub", so the path has to be cleaned as text: opening it as given
  // would fail at the missing folder.
  ASSERT_TRUE(Index(dir_ + "//sub/../shot.png"));
  EXPECT_EQ(asked_, std::vector<std::string>{path});
  EXPECT_EQ(Stored(path), (StatusAndText{Column(ContentStatus::kDone), "words"}));
}

}  // namespace
}  // namespace quorvel::fileindex
