#pragma once
// One request of a connection, on a worker thread: what Poco's HTTPServerConnection does for
// each request of its loop, except that the connection goes back to the arrivals thread between
// requests instead of holding the thread, and the body must arrive within a deadline scaled to
// its length.
#include <chrono>
#include <cstddef>

#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/StreamSocket.h>

namespace quorvel::http {

struct BodyLimits {
  std::chrono::milliseconds base{10000};
  std::size_t min_bytes_per_second = 256 << 10;
};

// The time a body of `bytes` may take; a body of unknown length (chunked, or up to the end of
// the connection) counts as the longest any server here reads.
std::chrono::milliseconds BodyTime(const BodyLimits& limits, long long bytes);

// Serves the request whose head the socket (a DeadlineSocketImpl) holds. True when the
// connection stays open for another request, with any bytes read past this one held by the
// socket; false when it has been closed or taken over (a WebSocket).
bool ServeOneRequest(const Poco::Net::StreamSocket& socket, const Poco::Net::HTTPServerParams::Ptr& params,
                     Poco::Net::HTTPRequestHandlerFactory& routes, const BodyLimits& body);

}  // namespace quorvel::http
