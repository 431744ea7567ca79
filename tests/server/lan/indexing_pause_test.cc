// Indexing yields to other machines: while the LAN server serves a request, the folder walk
// waits before its next entry, and it goes on once the request has been answered.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "search/fileindex/index_fixture.h"
#include "server/lan/lan_fixture.h"

namespace quorvel::server::lan::testing {
namespace {

class IndexingPauseTest : public fileindex::testing::IndexTest {};

TEST_F(IndexingPauseTest, WalkWaitsWhileARemoteRequestIsServed) {
  for (int i = 0; i < 5; ++i) Write("docs/file" + std::to_string(i) + ".txt", "text");
  SaveSetup({"txt"}, {});

  permit::PermitList permits;
  permit::PermitIpList ips;
  ASSERT_TRUE(permits.AddPermit({"Ann", "ann", "pw", tree_, true, true, false, false}));
  std::mutex mu;
  std::condition_variable cv;
  bool entered = false, release = false;
  controller::Deps handlers{*stores_, *config_, *setup_, permits,
                            [&](std::string_view) {
                              std::unique_lock lock(mu);
                              entered = true;
                              cv.notify_all();
                              cv.wait(lock, [&] { return release; });
                              return controller::Thumbnail{controller::Thumbnail::Outcome::kOk, "png", ""};
                            },
                            {}};
  int port = 0;
  auto server = StartOnFreePort(
      [&](std::string p) { return TestLanDeps(handlers, permits, ips, in_flight_, *config_, std::move(p)); }, port);
  ASSERT_TRUE(server);

  const std::string image = Write("pic.png", "PNG");
  auto preview = std::async(std::launch::async, [&] {
    return quorvel::testing::Send(port, Call{"GET", "/remote/preview_image?filename=" + image, "", As("ann", "pw"), false});
  });
  {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return entered; });
  }
  ASSERT_EQ(in_flight_.ReqNumLoad(), 1);

  std::atomic<bool> walked{false};
  std::thread walk([&] {
    Walk();
    walked = true;
  });
  // The walk looks at the count again and again meanwhile (its clock moves on at once), and
  // cannot pass it: nothing is indexed while the request is held.
  const std::int64_t before = clock_.Seconds();
  ASSERT_TRUE(Eventually([&] { return clock_.Seconds() > before + 5; }));
  EXPECT_FALSE(walked);
  EXPECT_TRUE(Rows("otherdoc").empty());

  {
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  EXPECT_EQ(preview.get().status, 200);
  walk.join();
  EXPECT_TRUE(walked);
  EXPECT_EQ(in_flight_.ReqNumLoad(), 0);
  std::size_t indexed = 0;
  for (const auto& rows : AllRows()) indexed += rows.size();
  EXPECT_GE(indexed, 5u);
}

}  // namespace
}  // namespace quorvel::server::lan::testing
