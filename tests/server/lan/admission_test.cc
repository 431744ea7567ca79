// Every LAN request passes the admission step: credentials, approved address, permit. Only then
// does it count as in flight, and a handler's failure is answered without ending anything.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "server/lan/lan_fixture.h"
#include "server/lan/messages.h"

namespace quorvel::server::lan::testing {
namespace {

// Gives the running server one user, Ann, whose first permit flag allows search and whose last one
// denies upload; ping reports these two. The permit is added after the server has started and
// still counts for the next request.
class AdmissionTest : public LanServerTest {
 protected:
  void SetUp() override {
    LanServerTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so without this check the
    // setup would go on without a server.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(permits_.AddPermit({"Ann", "ann", "pw", Folder("ann"), true, true, false, false}));
  }
  Reply Ping(std::vector<std::pair<std::string, std::string>> headers, const std::string& query = "",
             const std::string& from = "127.0.0.1") {
    return Send(Call{"POST", "/remote/ping" + query, "", std::move(headers), false}, from);
  }
};

TEST_F(AdmissionTest, CredentialsFromHeadersElseQuery) {
  const std::string ok = R"({"data":{"search":true,"upload":false},"meta":{"status":"success","code":"","total":"","name":"success","message":""}})";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent as written, so decoding is up to the server: in p%77 the code 77 is w, which gives pw.
    std::string query;
    // A refusal has status 200 just like a success, so only the body tells them apart.
    std::string body;
  };
  const Case cases[] = {
      {"nothing", {}, "", Fail(msg::kUsernameEmpty)},
      {"no password", {{"Username", "ann"}}, "", Fail(msg::kPasswordEmpty)},
      {"wrong password", As("ann", "PW"), "", Fail(msg::kNotPermitted)},
      {"headers", As("ann", "pw"), "", ok},
      {"header names in any case", {{"username", "ann"}, {"PASSWORD", "pw"}}, "", ok},
      {"query", {}, "?username=ann&password=p%77", ok},
      {"header wins over query", As("ann", "pw"), "?username=bob&password=x", ok},
      {"empty header falls back to the query", {{"Username", ""}, {"Password", "pw"}}, "?username=ann", ok},
  };
  // Header and query are combined field by field: the last case takes the user from the query, as
  // its header is empty, and the password from the header.
  for (const Case& c : cases) {
    const Reply reply = Ping(c.headers, c.query);
    EXPECT_EQ(reply.status, 200) << c.what;
    EXPECT_EQ(reply.body, c.body) << c.what;
  }
  // The address switch has not been turned on, so callers are served without being put on the
  // list.
  EXPECT_TRUE(ips_.GetCurrentPermitIp().empty());
}

TEST_F(AdmissionTest, ApprovedAddressesOnlyWhileTheSwitchIsOn) {
  ips_.Load({{"127.0.0.2", "the other desk", true}}, true);
  // Credentials are asked first: a caller without them is not listed.
  EXPECT_EQ(Ping({}).body, Fail(msg::kUsernameEmpty));
  EXPECT_TRUE(Ping(As("ann", "pw"), "", "127.0.0.2").body.find("success") != std::string::npos);
  EXPECT_EQ(Ping(As("ann", "pw"), "", "127.0.0.2").status, 200);
  // A forwarding header naming an approved address changes nothing.
  auto forwarded = As("ann", "pw");
  forwarded.push_back({"X-Forwarded-For", "127.0.0.2"});
  forwarded.push_back({"X-Real-IP", "127.0.0.2"});
  EXPECT_EQ(Ping(forwarded).body, Fail(msg::kIpNotApproved));
  EXPECT_EQ(Ping(As("ann", "pw")).body, Fail(msg::kIpNotApproved));
  auto listed = ips_.GetCurrentPermitIp();
  // One loaded entry and one added by the refusals. The two refused pings came from the same
  // address and give a single entry, waiting unapproved.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].Ip, "127.0.0.1");
  EXPECT_FALSE(listed[1].Approved);
  // Approved address, wrong password.
  EXPECT_EQ(Ping(As("ann", "nope"), "", "127.0.0.2").body, Fail(msg::kNotPermitted));

  // Approval takes effect on the next request, without a restart of the server.
  ips_.EditRemotePermitIp("127.0.0.1", "", true);
  EXPECT_EQ(Ping(As("ann", "pw")).status, 200);
  EXPECT_THAT(Ping(As("ann", "pw")).body, ::testing::HasSubstr(R"("status":"success")"));
  ips_.SetIpLimitOn(false);
  // Approval is withdrawn while the switch is off, so the success below shows that the list is not
  // consulted then.
  ips_.EditRemotePermitIp("127.0.0.1", "", false);
  EXPECT_THAT(Ping(As("ann", "pw")).body, ::testing::HasSubstr(R"("status":"success")"));
}

TEST_F(AdmissionTest, ABodyThePingDoesNotReadIsNotTakenForTheNextRequest) {
  // One session is kept for all rounds, since only a reused connection can show bytes left over
  // from the request before.
  Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port_));
  session.setKeepAlive(true);
  // A complete request in itself, but without credentials. If it were left unread and then taken
  // as the next request, the following reply would be a refusal for the empty username, also with
  // status 200, so the check on the body is the one that matters.
  const std::string smuggled = "POST /remote/upload HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n";
  for (int i = 0; i < 3; ++i) {
    const Reply reply = quorvel::testing::Send(session, Call{"POST", "/remote/ping", smuggled, As("ann", "pw"), false});
    EXPECT_EQ(reply.status, 200);
    EXPECT_THAT(reply.body, ::testing::HasSubstr(R"("status":"success")"));
  }
}

TEST_F(AdmissionTest, UnknownRoutesAndFailingHandlersLeaveNothingInFlight) {
  // Without credentials an unknown route gets the refusal; with them the standard 404.
  const Reply refused = Send(Call{"GET", "/remote/search", "", {}, false});
  EXPECT_EQ(refused.status, 200);
  EXPECT_EQ(refused.body, Fail(msg::kUsernameEmpty));
  const Reply missing = Send(Call{"GET", "/remote/search", "", As("ann", "pw"), false});
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, msg::kNotFound);
  EXPECT_EQ(in_flight_.ReqNumLoad(), 0);

  // The handlers call thumbnail_ through the fixture each time, so replacing it here works
  // although the server is already running.
  thumbnail_ = [](std::string_view) -> controller::Thumbnail { throw StoreError("disk I/O error"); };
  File("ann/x.png", "PNG...");
  const Reply failed = Send(Call{"GET", "/remote/preview_image?filename=" + root_ + "/ann/x.png", "", As("ann", "pw"), false});
  EXPECT_EQ(failed.status, 200);
  // The caller gets a fixed text; the message of the exception is not passed on.
  EXPECT_EQ(failed.body, R"({"errors":"unknowerror"})");
  // The count must drop on the exception path too, because the folder walk waits as long as a
  // request counts as in flight.
  EXPECT_EQ(in_flight_.ReqNumLoad(), 0);
  // The server goes on serving.
  EXPECT_EQ(Ping(As("ann", "pw")).status, 200);
}

}  // namespace
}  // namespace quorvel::server::lan::testing
