// The indexing start-up with the process's own coordinator. Kept in a program of its own: the
// coordinator it starts lives as long as the process and takes every index request.
#include "search/fileindex/common/start.h"

#include <gtest/gtest.h>

#include <chrono>

#include "search/fileindex/common_index.h"
#include "search/fileindex/index_fixture.h"
#include "service/config/keys.h"

namespace quorvel::fileindex::common {
namespace {

using testing::IndexTest;

TEST_F(IndexTest, StartRunsTheProcessCoordinatorOnTheStartSignal) {
  SaveSetup({"docx"}, {});  // names only: no text to extract
  Write("a.docx", "a");
  BoundedQueue<int> observer;
  AddPreparedObserver(observer);

  Start();
  Start();  // a second call starts nothing more
  global::EnableSysIndexStart();

  ASSERT_TRUE(observer.RecvFor(std::chrono::seconds(60)).has_value());
  EXPECT_EQ(config::GetConfig(config::kAlreadyFullRun, ""), "1");
  EXPECT_EQ(RelIds("commondoc"), std::vector<std::string>{"a.docx"});
  EXPECT_EQ(GetCommonIndex().IndexType.load(), IndexTypeIdle);
}

}  // namespace
}  // namespace quorvel::fileindex::common
