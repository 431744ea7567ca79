#pragma once
// The whole routing of a small JSON service: one POST route whose handler turns the request body
// into the reply body (status 200, JSON); every other method or path gets 404 "404 page not found".
// Only scoutd calls these services: a request that fails CheckHelperRequest (request_checks.h)
// gets its refusal instead, whatever its route.
#include <cstddef>
#include <functional>
#include <string>

namespace Poco::Net {
class HTTPRequestHandlerFactory;
}  // namespace Poco::Net

namespace quorvel::http {

using BodyHandler = std::function<std::string(const std::string& request_body)>;

// A body over max_body_bytes is handed to the handler as empty, and the connection is closed
// after the reply. The returned factory belongs to the Server it is given to.
Poco::Net::HTTPRequestHandlerFactory* SinglePostRoute(std::string path, std::size_t max_body_bytes,
                                                      BodyHandler handler);

}  // namespace quorvel::http
