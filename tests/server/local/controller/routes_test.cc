/*
 * Compares the route table built by LocalRoutes with a fixed list of methods, paths and reply
 * forms, entry by entry and in order. The list is written out by hand, so a route that is added,
 * removed, moved or answered in another form fails here until the list is changed too. The same
 * table is then asked to look up a few requests, which covers path parameters and the match of the
 * method. No request is sent over the network.
 */
#include "server/local/route_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "server/local/controller/api_fixture.h"

namespace quorvel::server::local {
namespace {

using LocalRoutesTest = testing::LocalApiTest;

// How a route answers: the full or the short envelope, a WebSocket progress stream, or image
// bytes (with the full envelope on failure).
enum class Form { kFull, kShort, kStream, kImage };

// One expected route. The form stands for two things in a Route: which envelope it uses, and
// whether its stream or its handler is set.
struct Expected {
  const char* method;
  const char* path;
  Form form;
};

// The table in the order of registration.
constexpr Expected kTable[] = {
    {"POST", "/document", Form::kShort},
    {"POST", "/search", Form::kFull},
    {"GET", "/preview_image", Form::kImage},
    {"POST", "/set_config", Form::kFull},
    {"POST", "/get_config", Form::kFull},
    {"POST", "/set_setup_config", Form::kFull},
    {"POST", "/get_setup_config", Form::kFull},
    {"POST", "/get_ocr_info", Form::kFull},
    {"POST", "/get_alreadyfullrun_config", Form::kFull},
    {"POST", "/select_duplicate", Form::kFull},
    {"POST", "/get_tags", Form::kFull},
    {"POST", "/tag_file", Form::kFull},
    {"POST", "/start", Form::kShort},
    {"POST", "/start_manual_index", Form::kShort},
    {"POST", "/disks", Form::kShort},
    {"POST", "/current_index_status/:file_cati", Form::kShort},
    {"POST", "/delete_file", Form::kFull},
    {"GET", "/copy_file_batch", Form::kStream},
    {"GET", "/cut_file_batch", Form::kStream},
    {"POST", "/rename_file", Form::kFull},
    {"GET", "/delete_file_batch", Form::kStream},
    {"POST", "/start_remote_server", Form::kFull},
    {"POST", "/stop_remote_server", Form::kFull},
    {"POST", "/p2p/document", Form::kFull},
    {"GET", "/p2p/download", Form::kStream},
    {"GET", "/p2p/preview_image", Form::kImage},
    {"POST", "/p2p/search", Form::kFull},
    {"POST", "/p2p/ping", Form::kFull},
    {"POST", "/p2p/start", Form::kFull},
    {"POST", "/p2p/stop", Form::kFull},
    {"POST", "/p2p/change_token", Form::kFull},
    {"POST", "/remote_access_permit/add", Form::kFull},
    {"POST", "/remote_access_permit/del", Form::kFull},
    {"POST", "/remote_access_permit/list", Form::kFull},
    {"POST", "/remote_access/add", Form::kFull},
    {"POST", "/remote_access/del", Form::kFull},
    {"POST", "/remote_access/list", Form::kFull},
    {"POST", "/remote_access/refresh", Form::kFull},
    {"POST", "/remote_access_permit_ip/add", Form::kFull},
    {"POST", "/remote_access_permit_ip/del", Form::kFull},
    {"POST", "/remote_access_permit_ip/edit", Form::kFull},
    {"POST", "/remote_access_permit_ip/list", Form::kFull},
    {"POST", "/remote_access_permit_ip/control", Form::kFull},
    {"POST", "/remote_access/listsearch", Form::kFull},
    {"POST", "/remote_access/listupload", Form::kFull},
    {"GET", "/upload_files", Form::kStream},
    {"GET", "/ocr", Form::kStream},
    {"POST", "/feishu/search", Form::kFull},
    {"GET", "/feishu/download", Form::kStream},
    {"POST", "/feishu/init", Form::kFull},
    {"POST", "/feishu/info", Form::kFull},
    {"GET", "/feishu/auth", Form::kFull},
};

TEST_F(LocalRoutesTest, RegistersEveryRouteInOrderWithItsMethodAndReplyForm) {
  const RouteTable table = LocalRoutes(*deps_);
  const auto& routes = table.Routes();
  // Stops the test on a different length, because the loop indexes kTable with the positions of
  // the routes.
  ASSERT_EQ(routes.size(), std::size(kTable));
  for (std::size_t i = 0; i < routes.size(); ++i) {
    const Route& r = routes[i];
    const Expected& want = kTable[i];
    EXPECT_EQ(r.method, want.method) << i;
    EXPECT_EQ(r.path, want.path) << i;
    // Only the short envelope is told apart here. Stream and image routes must carry the full one,
    // like the plain full routes.
    EXPECT_EQ(r.envelope == Envelope::kShort, want.form == Form::kShort) << r.path;
    EXPECT_TRUE(r.Wired()) << r.path << " has no handler";
    // Exactly one of stream and handler must be set. kImage and kFull get the same checks, so a
    // mix-up of those two in the list would go unnoticed.
    EXPECT_EQ(static_cast<bool>(r.stream), want.form == Form::kStream) << r.path;
    EXPECT_EQ(static_cast<bool>(r.handler), want.form != Form::kStream) << r.path;
  }

  // The last segment of the request is bound to the name after the colon in the pattern. It
  // matches a single segment, so the longer path below finds nothing.
  const auto status = table.Find("POST", "/current_index_status/image");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->params.at("file_cati"), "image");
  EXPECT_FALSE(table.Find("POST", "/current_index_status/image/x"));
  // The path exists but under the other method, and that counts as not found.
  EXPECT_FALSE(table.Find("GET", "/search"));
  EXPECT_FALSE(table.Find("POST", "/upload_files"));
  EXPECT_TRUE(table.Find("GET", "/copy_file_batch"));
}

}  // namespace
}  // namespace quorvel::server::local
