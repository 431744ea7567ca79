// The list of remote machines: the checks of a new entry, and probes that write what the other
// machine answered, in parallel, never into an entry removed meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "datastore/store_fixture.h"
#include "global/remoteaccess/messages.h"
#include "global/remoteaccess/remote_access_list.h"
#include "global/remoteaccess/stored.h"
#include "support/eventually.h"

namespace quorvel::remoteaccess {
namespace {

using global::RemoteAccess;

// Only address, user and password matter to these tests. The three flags start as false, so a flag
// found true later was set by a probe or by the test itself.
RemoteAccess Machine(std::string ip, std::string user = "u", std::string password = "p") {
  return {std::move(ip), "box", std::move(user), std::move(password), false, false, false};
}

TEST(RemoteAccessListTest, AddChecksInOrder) {
  RemoteAccessList list({"22243", [](auto&&...) { return std::nullopt; }});
  ASSERT_TRUE(list.AddRemoteAccess(Machine(" 192.168.1.10 ")));
  EXPECT_EQ(list.Get()[0].Ip, "192.168.1.10");
  struct Case {
    RemoteAccess entry;
    const char* error;
  };
  const Case cases[] = {{Machine("", "", ""), msg::kIpEmpty},
                        {Machine("10.0.0.1", "", ""), msg::kUsernameEmpty},
                        {Machine("10.0.0.1", "u", ""), msg::kPasswordEmpty},
                        {Machine("192.168.1.010"), msg::kIpInvalid},
                        {Machine("256.1.1.1"), msg::kIpInvalid},
                        {Machine("192.168.1.10"), msg::kIpExists}};
  for (const Case& c : cases) {
    const auto added = list.AddRemoteAccess(c.entry);
    ASSERT_FALSE(added) << c.entry.Ip;
    EXPECT_EQ(added.error().text, c.error) << c.entry.Ip;
  }
  list.DelRemoteAccess("192.168.1.10");
  EXPECT_TRUE(list.Get().empty());
}

// An answer sets all three flags from what the machine reported. No answer clears status and
// upload but leaves search as it was.
TEST(RemoteAccessListTest, ProbeTakesTheAnswerOrClearsStatusAndUpload) {
  std::mutex mu;
  std::vector<std::string> urls;
  RemoteAccessList list({"35555", [&](const std::string& url, const std::string& user, const std::string& password)
                                      -> std::optional<bean::RemoteService> {
                           // Probes may run on several threads at once, so the shared list of
                           // addresses needs the lock.
                           std::lock_guard lock(mu);
                           urls.push_back(url);
                           if (password != "right") return std::nullopt;
                           return bean::RemoteService{true, true};
                         }});
  RemoteAccess off = Machine("10.0.0.2", "u", "wrong");
  off.Search = off.Upload = off.Status = true;  // from an earlier probe
  list.Load({Machine("10.0.0.1", "u", "right"), off});
  // An address that is not in the list gives false without a request being sent, as the empty list
  // of addresses confirms.
  EXPECT_FALSE(list.CheckRemoteAccessByIp("10.0.0.9"));
  EXPECT_TRUE(urls.empty());

  list.CheckAllRemoteAccess();
  const auto entries = list.Get();
  EXPECT_TRUE(entries[0].Status && entries[0].Search && entries[0].Upload);
  EXPECT_FALSE(entries[1].Status);
  EXPECT_FALSE(entries[1].Upload);
  EXPECT_TRUE(entries[1].Search);  // kept until a probe succeeds
  // The probes finish in no fixed order, so the addresses are compared as a set. Each one is built
  // from the entry's address, the port given to the list and a fixed path.
  EXPECT_EQ(std::set<std::string>(urls.begin(), urls.end()),
            (std::set<std::string>{"http://10.0.0.1:35555/remote/ping", "http://10.0.0.2:35555/remote/ping"}));
  EXPECT_TRUE(list.CheckRemoteAccessByIp("10.0.0.1"));
}

// The fake probe holds each caller until the test releases it. That proves that the probes overlap
// and gives the test time to remove an entry while its probe is under way.
TEST(RemoteAccessListTest, ProbesRunInParallelAndSkipRemovedEntries) {
  std::mutex mu;
  std::condition_variable cv;
  int waiting = 0;
  bool release = false;
  RemoteAccessList* self = nullptr;
  RemoteAccessList list({"1", [&](const std::string& url, auto&&...) -> std::optional<bean::RemoteService> {
                           std::unique_lock lock(mu);
                           ++waiting;
                           cv.notify_all();
                           cv.wait(lock, [&] { return release; });
                           return bean::RemoteService{true, false};
                         }});
  self = &list;
  list.Load({Machine("10.0.0.1"), Machine("10.0.0.2"), Machine("10.0.0.3")});
  std::thread all([&] { self->CheckAllRemoteAccess(); });
  {
    std::unique_lock lock(mu);
    // Probes run one after the other would stop at a count of 1, and this wait would never end.
    cv.wait(lock, [&] { return waiting == 3; });  // all three probes wait at once
  }
  // The removal has to return while all three probes are still held, because they are released
  // only afterwards. A list that kept its lock during a probe would hang here.
  list.DelRemoteAccess("10.0.0.2");
  {
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  all.join();
  const auto entries = list.Get();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries[0].Status);
  EXPECT_TRUE(entries[1].Status);
}

class RemoteAccessStoredTest : public datastore::testing::OpenStoresTest {};

TEST_F(RemoteAccessStoredTest, ListRoundTripsThroughTheConfiguration) {
  config::ConfigTable table(stores_->ConfigStore());
  // No probe is made in this test, so the list gets an empty function.
  RemoteAccessList list({"1", {}});
  InitRemoteAccess(list, table);
  EXPECT_TRUE(list.Get().empty());
  ASSERT_TRUE(list.AddRemoteAccess(Machine("10.0.0.1")));
  SetRemoteAccessConfig(table, list.Get());
  // This reads the table and not the list, so it shows what was really saved, the password
  // included.
  const auto stored = GetRemoteAccessConfig(table);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Ip, "10.0.0.1");
  EXPECT_EQ(stored[0].Password, "p");
}

}  // namespace
}  // namespace quorvel::remoteaccess
