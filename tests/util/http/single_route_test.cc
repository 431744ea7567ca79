// SinglePostRoute behind a real Server on 127.0.0.1.
#include "util/http/single_route.h"

#include <gtest/gtest.h>

#include "util/http/http_client.h"
#include "util/http/listener.h"
#include "util/http/server.h"

namespace quorvel::http {
namespace {

using quorvel::testing::Call;
using quorvel::testing::Send;

// Sends requests that match or miss a single POST route and compares status and body. The handler
// brackets what it receives, so the reply shows exactly which body reached it.
TEST(SinglePostRoute, ServesItsRouteAndAnswersEverythingElseNotFound) {
  auto listener = ListenOnFirstFreePort("127.0.0.1", 200, [](int i) { return 41000L + 89 * i; });
  ASSERT_TRUE(listener) << listener.error().text;
  Server server("test-route", listener->socket,
                SinglePostRoute("/do", 8, [](const std::string& body) { return "[" + body + "]"; }),
                ServerSizes{.min_threads = 1, .max_threads = 2, .max_queued = 4});
  server.Start();

  // The cap is 8 bytes: "12345678" comes back whole, while the 9 bytes of "123456789" give "[]"
  // with a 200, because the route calls the handler with an empty body instead of refusing.
  // "/do?x=1" matches since the query is left out of the comparison; "/do/x" does not, so a prefix
  // is not enough.
  const struct {
    const char* label;
    Call call;
    int status;
    std::string body;
  } cases[] = {
      {"the route", {"POST", "/do", "12345678", {}, false}, 200, "[12345678]"},
      {"with a query", {"POST", "/do?x=1", "{}", {}, false}, 200, "[{}]"},
      {"a body over the cap reaches the handler empty", {"POST", "/do", "123456789", {}, false}, 200, "[]"},
      {"another method", {"GET", "/do", "", {}, false}, 404, "404 page not found"},
      {"another path", {"POST", "/do/x", "{}", {}, false}, 404, "404 page not found"},
  };
  for (const auto& c : cases) {
    const auto reply = Send(listener->port, c.call);
    EXPECT_EQ(reply.status, c.status) << c.label;
    EXPECT_EQ(reply.body, c.body) << c.label;
  }
  EXPECT_EQ(Send(listener->port, Call{"POST", "/do", "{}", {}, false}).content_type, "application/json; charset=utf-8");
  server.StopAll();
}

}  // namespace
}  // namespace quorvel::http
