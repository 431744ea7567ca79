// The progress stream on a real WebSocket: frames sent from several threads at once arrive
// whole and in one piece each, and the request message arrives whatever its framing.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/local/controller/progress.h"
#include "server/local/controller/progress_stream.h"
#include "server/local/local_server.h"
#include "server/local/route_table.h"
#include "server/local/ws_client.h"

namespace quorvel::server::local::testing {
namespace {

constexpr int kThreads = 4;
constexpr int kFramesEach = 100;

// A route that echoes the request's "tag" in frames sent by kThreads threads at once.
void EchoRoute(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& resp) {
  controller::ServeProgress(req, resp, [](controller::ProgressStream& stream) {
    const std::string tag = nlohmann::json::parse(stream.ReadRequest().value(), nullptr, false).value("tag", "");
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
      senders.emplace_back([&stream, &tag, t] {
        for (int i = 0; i < kFramesEach; ++i)
          stream.Send(controller::ProgressFrame({{"thread", t}, {"filler", std::string(8192, 'x')}}, tag));
      });
    for (auto& s : senders) s.join();
    stream.Send(controller::CompleteFrame(nlohmann::ordered_json::object()));
  });
}

TEST(ProgressStreamTest, FramesFromManyThreadsArriveWhole) {
  auto server = LocalServer::Listen(RouteTable({Route{"GET", "/s", Envelope::kFull, {}, &EchoRoute}}));
  ASSERT_TRUE(server) << server.error().text;
  (*server)->Start();
  const StreamOutcome got = RunStream((*server)->Port(), {"/s", R"({"tag":"mine"})", std::nullopt, false});
  ASSERT_EQ(got.status, 101);
  ASSERT_EQ(got.frames.size(), std::size_t{kThreads * kFramesEach + 1});
  std::vector<int> per_thread(kThreads);
  for (std::size_t i = 0; i + 1 < got.frames.size(); ++i) {
    const auto frame = nlohmann::json::parse(got.frames[i], nullptr, false);
    ASSERT_FALSE(frame.is_discarded()) << "frame " << i << " is torn";
    EXPECT_EQ(frame["meta"]["message"], "mine");
    ++per_thread.at(frame["data"]["thread"].get<int>());
  }
  EXPECT_EQ(per_thread, std::vector<int>(kThreads, kFramesEach));
  EXPECT_EQ(nlohmann::json::parse(got.frames.back())["meta"]["status"], "complete");
}

}  // namespace
}  // namespace quorvel::server::local::testing
