#pragma once
// How a handler learns that its client has gone: the server puts ClientGoneCheck(req) into
// Request::client_gone, and a long handler asks it between steps to stop work nobody waits for.
#include <functional>

namespace Poco::Net {
class HTTPServerRequest;
class StreamSocket;
}  // namespace Poco::Net

namespace quorvel::server::local::controller {

// Whether the peer of a connected socket has closed it (or shut down its sending side, or the
// connection failed). Never waits; bytes the peer sent but nobody read yet do not count.
bool PeerClosed(int fd);

// A check of the request's connection (PeerClosed), valid while the request is served; empty
// when the request has no socket of its own to look at.
std::function<bool()> ClientGoneCheck(Poco::Net::HTTPServerRequest& req);
std::function<bool()> ClientGoneCheck(const Poco::Net::StreamSocket& socket);

}  // namespace quorvel::server::local::controller
