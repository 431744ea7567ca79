/*
 * Checks how a stored text becomes the list of allowed origins: a JSON array gives its string
 * elements in order and skips the others, while empty text, invalid JSON or another JSON value
 * gives an empty list.
 */
#include "server/local/allowed_origins.h"

#include <gtest/gtest.h>

namespace quorvel::server::local {
namespace {

TEST(ParseAllowedOrigins, TakesTheTextsOfAJsonArrayOnly) {
  const struct {
    const char* stored;
    std::vector<std::string> origins;
  } cases[] = {
      {"null", {}},
      {"", {}},
      {"not json", {}},
      {R"("app://one")", {}},
      {R"(["app://one","http://localhost:3000"])", {"app://one", "http://localhost:3000"}},
      {R"([1,"app://one",null,{"a":"b"}])", {"app://one"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseAllowedOrigins(c.stored), c.origins) << c.stored;
}

}  // namespace
}  // namespace quorvel::server::local
