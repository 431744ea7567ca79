/*
 * Checks that errorHandlerGlobal answers a thrown exception, be it a std::runtime_error or a plain
 * int, with one fixed JSON body and status 200, while a reply returned normally keeps its status
 * and body, even a 404.
 */
#include "cmd/gleand/error_handler.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvel::gleand {
namespace {

TEST(ErrorHandlerGlobal, TurnsAnyFailureIntoOneJsonReply) {
  const std::function<HttpReply()> failing[] = {
      [] () -> HttpReply { throw std::runtime_error("handler broke"); },
      [] () -> HttpReply { throw 42; },
  };
  for (const auto& next : failing) {
    const HttpReply reply = errorHandlerGlobal(next);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.content_type, kJsonContentType);
    EXPECT_EQ(reply.body, R"({"errors":"unknowerror"})");
  }
}

TEST(ErrorHandlerGlobal, PassesASuccessfulReplyThrough) {
  const HttpReply reply = errorHandlerGlobal([] { return HttpReply{404, "text/plain", "nope"}; });
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.body, "nope");
}

}  // namespace
}  // namespace quorvel::gleand
