#pragma once
// The recovery step of a LAN request: a handler aborted by a failure (a store failure above all)
// is answered with one JSON reply, status 200, so that one failing request never ends the
// service.
#include <exception>

namespace Poco::Net {
class HTTPServerResponse;
}  // namespace Poco::Net

namespace quorvel::server::lan {

// Logs the failure at error level and answers {"errors": "unknowerror"}, unless the handler had
// begun its reply already (then the connection is closed after it). Gives the status.
int ErrorHandlerHTTP(Poco::Net::HTTPServerResponse& resp, const std::exception_ptr& failure);

}  // namespace quorvel::server::lan
