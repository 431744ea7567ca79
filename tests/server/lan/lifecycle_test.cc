// Starting and stopping the LAN server, what the setup shows of it, and the probe of another
// machine's server by the list of remote machines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "global/remoteaccess/remote_access_list.h"
#include "server/lan/lan_fixture.h"
#include "server/lan/messages.h"
#include "server/lan/lan_sharing.h"
#include "service/config/keys.h"

namespace quorvel::server::lan::testing {
namespace {

using ::testing::ElementsAre;

// Uses the fixture as it is, with its server already serving on port_ when a test body begins.
class LifecycleTest : public LanServerTest {};

TEST_F(LifecycleTest, StartWhileServingKeepsTheOneServerAndStopFreesThePort) {
  // A second start while serving is a success without effect, so the caller need not ask Running
  // first.
  EXPECT_TRUE(server_->StartRemoteHttp());  // returns at once
  EXPECT_TRUE(server_->Running());
  EXPECT_TRUE(server_->ShutdownRemoteHttp());
  EXPECT_FALSE(server_->Running());
  // StartErr is polled, not read once, because the closing text may appear only after
  // ShutdownRemoteHttp has returned.
  EXPECT_TRUE(Eventually([&] { return server_->StartErr() == msg::kServerClosed; }));
  EXPECT_TRUE(server_->ShutdownRemoteHttp());  // stopped: nothing to do

  // Starting again shows that the stop gave up the port. StartInTask does not wait for the
  // listener, hence the polling, and a good start clears the closing text left in StartErr.
  server_->StartInTask();
  EXPECT_TRUE(Eventually([&] { return server_->Listening(); })) << server_->StartErr();
  EXPECT_EQ(server_->StartErr(), "");
}

TEST_F(LifecycleTest, PortInUseEndsTheStartWithItsError) {
  LanServer second(DepsOn(std::to_string(port_)));  // the port of the server serving
  const Expected<void> served = second.StartRemoteHttp();
  ASSERT_FALSE(served);
  // Only the part with the address is compared, so the reason given after it may differ between
  // systems.
  EXPECT_THAT(served.error().text, ::testing::HasSubstr("listen tcp 127.0.0.1:" + std::to_string(port_)));
  EXPECT_FALSE(second.Running());
  // The caller and StartErr get the same text, so a start whose result nobody reads can still be
  // explained later.
  EXPECT_EQ(second.StartErr(), served.error().text);
}

TEST_F(LifecycleTest, StartUpServesUnlessTheConfigurationSaysMinusOne) {
  // This permit is in the list in memory only. The ping at the end relies on that: loading the
  // stored permits must drop it.
  ASSERT_TRUE(permits_.AddPermit({"Ann", "ann", "pw", Folder("ann"), true, false, false, false}));
  // Both servers below are built on this port, so the fixture's own server has to release it
  // first.
  server_->ShutdownRemoteHttp();
  LanServer idle(DepsOn(std::to_string(port_)));
  idle.InitRemoteHttp();
  // The default "x" would show if the key were absent, so "-1" is really stored.
  EXPECT_EQ(table_->GetConfig(config::kRemoteServerStatus, "x"), "-1");
  EXPECT_FALSE(idle.Running());
  // The addresses are taken even when the server is not started.
  EXPECT_THAT(idle.IPList(), ElementsAre("192.0.2.7"));

  // An empty status is not "-1", so it lets the server start.
  table_->SetConfig(config::kRemoteServerStatus, "");
  LanServer serving(DepsOn(std::to_string(port_)));
  serving.InitRemoteHttp();
  // The wait ends on either outcome, so a failed start is reported with its text instead of using
  // up the waiting time.
  ASSERT_TRUE(Eventually([&] { return serving.Listening() || !serving.StartErr().empty(); }));
  ASSERT_TRUE(serving.Listening()) << serving.StartErr();
  // InitRemoteHttp loaded the stored permits, which hold none: nobody is admitted.
  EXPECT_EQ(Post("/remote/ping", "", "ann", "pw").body, Fail(msg::kNotPermitted));
}

TEST_F(LifecycleTest, StopWaitsForTheRequestInProgress) {
  ASSERT_TRUE(permits_.AddPermit({"Ann", "ann", "pw", Folder("ann"), true, true, false, false}));
  File("ann/slow.png", "PNG slow");
  std::mutex mu;
  std::condition_variable cv;
  bool entered = false, release = false;
  // Holds the handler inside its request until release is set. Waiting on cv gives mu back, which
  // lets the test thread read entered and set release.
  thumbnail_ = [&](std::string_view) {
    std::unique_lock lock(mu);
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
    return controller::Thumbnail{controller::Thumbnail::Outcome::kOk, "late", ""};
  };
  auto preview = std::async(std::launch::async, [&] {
    return Send(Call{"GET", "/remote/preview_image?filename=" + root_ + "/ann/slow.png", "", As("ann", "pw"), false});
  });
  {
    // Without this wait the stop could run before the request has arrived, and the test would
    // prove nothing.
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return entered; });
  }
  EXPECT_EQ(in_flight_.ReqNumLoad(), 1);
  // The stop blocks until the handler ends, so it needs its own thread: called here, it would
  // never reach the line that sets release.
  auto stop = std::async(std::launch::async, [&] { return server_->ShutdownRemoteHttp(); });
  {
    std::lock_guard lock(mu);
    // Set under mu so that the handler cannot miss the notification between testing release and
    // going to sleep.
    release = true;
  }
  cv.notify_all();
  EXPECT_TRUE(stop.get());
  const Reply reply = preview.get();
  EXPECT_EQ(reply.status, 200);
  // The request caught by the stop still gets its whole reply.
  EXPECT_EQ(reply.body, "late");
  EXPECT_EQ(in_flight_.ReqNumLoad(), 0);
}

TEST_F(LifecycleTest, SetupShowsTheLiveState) {
  ASSERT_TRUE(permits_.AddPermit({"Ann", "ann", "pw", Folder("ann"), true, false, false, false}));
  ips_.Load({}, true);
  remoteaccess::RemoteAccessList machines({std::to_string(port_), {}});
  ASSERT_TRUE(machines.AddRemoteAccess({"10.0.0.1", "box", "u", "p", false, false, false}));
  server_->InitRemoteHttp();  // takes the addresses; serving already
  LiveLanSharing live({machines, permits_, ips_, *server_});
  EXPECT_TRUE(live.ServerRunning());
  EXPECT_THAT(live.ServerIps(), ElementsAre("192.0.2.7"));
  EXPECT_TRUE(live.IpLimitOn());
  ASSERT_EQ(live.RemoteAccessList().size(), 1u);
  EXPECT_EQ(live.RemoteAccessList()[0].Ip, "10.0.0.1");
  EXPECT_TRUE(live.CurrentPermits().empty());  // InitRemoteHttp loaded the stored ones
}

TEST_F(LifecycleTest, ProbeAsksTheOtherServerWithTheStoredCredentials) {
  ASSERT_TRUE(permits_.AddPermit({"Ann", "ann", "pw", Folder("ann"), true, false, false, true}));
  remoteaccess::RemoteAccessList machines({std::to_string(port_), {}});
  // The three flags start as false, so the true values seen later come from the probe.
  ASSERT_TRUE(machines.AddRemoteAccess({"127.0.0.1", "here", "ann", "pw", false, false, false}));
  EXPECT_TRUE(machines.CheckRemoteAccessByIp("127.0.0.1"));
  auto entry = machines.Get()[0];
  EXPECT_TRUE(entry.Status && entry.Search && entry.Upload);

  // The list refuses a second entry with the same address, so the old one goes first.
  machines.DelRemoteAccess("127.0.0.1");
  ASSERT_TRUE(machines.AddRemoteAccess({"127.0.0.1", "here", "ann", "wrong", false, false, false}));
  EXPECT_FALSE(machines.CheckRemoteAccessByIp("127.0.0.1"));
  // The entry is a copy and has to be fetched again to see the second probe. Search is not
  // checked, since a failed probe leaves it alone.
  entry = machines.Get()[0];
  EXPECT_FALSE(entry.Status || entry.Upload);
}

}  // namespace
}  // namespace quorvel::server::lan::testing
