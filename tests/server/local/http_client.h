#pragma once
// The shared test HTTP client, under the names the local API's tests use.
#include "util/http/http_client.h"

namespace quorvel::server::local::testing {

using quorvel::testing::Call;
using quorvel::testing::Post;
using quorvel::testing::Reply;
using quorvel::testing::Send;

}  // namespace quorvel::server::local::testing
