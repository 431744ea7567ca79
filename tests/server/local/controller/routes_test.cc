#include "server/local/route_table.h"

#include <gtest/gtest.h>

#include <set>

#include "server/local/controller/api_fixture.h"

namespace quorvel::server::local {
namespace {

using LocalRoutesTest = testing::LocalApiTest;

TEST_F(LocalRoutesTest, RegistersEveryRouteOnceWithItsMethod) {
  const RouteTable table = LocalRoutes(*deps_);
  std::set<std::pair<std::string, std::string>> seen;
  for (const auto& r : table.Routes()) EXPECT_TRUE(seen.emplace(r.method, r.path).second) << r.path;
  EXPECT_EQ(table.Routes().size(), 52u);

  // The routes that answer with the short envelope, and nothing else does.
  std::set<std::string> short_routes;
  for (const auto& r : table.Routes())
    if (r.envelope == Envelope::kShort) short_routes.insert(r.path);
  EXPECT_EQ(short_routes, (std::set<std::string>{"/document", "/start", "/start_manual_index", "/disks",
                                                 "/current_index_status/:file_cati"}));

  const auto status = table.Find("POST", "/current_index_status/image");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->params.at("file_cati"), "image");
  EXPECT_FALSE(table.Find("POST", "/current_index_status/image/x"));
  EXPECT_FALSE(table.Find("GET", "/search"));
  EXPECT_TRUE(table.Find("GET", "/copy_file_batch"));
}

}  // namespace
}  // namespace quorvel::server::local
