/*
 * One request is served on a connection: a Poco session parses it, a handler from the routes
 * answers it, and the result tells whether the connection can take another. The deadline already
 * on the socket covers parsing the head; one for the body then replaces it, and it is cleared at
 * the end. To be kept, the socket must be detached from the session after the bytes read too far
 * are put back.
 */
#include "util/http/one_request.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>

#include <Poco/Buffer.h>
#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/HTTPServerResponseImpl.h>
#include <Poco/Net/HTTPServerSession.h>
#include <Poco/Net/NetException.h>
#include <Poco/Timestamp.h>

#include "util/http/deadline_socket.h"
#include "util/http/exchange.h"

namespace quorvel::http {
namespace {

using Poco::Net::HTTPResponse;
using Poco::Net::HTTPServerRequestImpl;
using Poco::Net::HTTPServerResponseImpl;
using Poco::Net::HTTPServerSession;

// A failure to send is swallowed, since the connection is not kept after an error reply in any
// case.
void SendError(HTTPServerSession& session, HTTPResponse::HTTPStatus status) {
  try {
    HTTPServerResponseImpl response(session);
    response.setVersion(Poco::Net::HTTPMessage::HTTP_1_1);
    response.setStatusAndReason(status);
    response.setKeepAlive(false);
    response.setContentLength(0);
    response.send();
  } catch (...) {
  }
  session.setKeepAlive(false);
}

// When the body, if any, must have arrived; none for a request without one (a WebSocket
// upgrade among them, whose later frames must not meet a deadline).
std::optional<SteadyTime> BodyDeadline(const HTTPServerRequestImpl& req, const BodyLimits& limits) {
  // Here 0 stands for no body and -1 for one of unknown length. A GET with neither a length nor
  // chunks stays at 0 and gets no deadline.
  long long bytes = 0;
  if (req.getChunkedTransferEncoding()) {
    bytes = -1;
  } else if (req.hasContentLength()) {
    bytes = req.getContentLength64();
  } else if (req.getMethod() != Poco::Net::HTTPRequest::HTTP_GET &&
             req.getMethod() != Poco::Net::HTTPRequest::HTTP_HEAD &&
             req.getMethod() != Poco::Net::HTTPRequest::HTTP_DELETE) {
    bytes = -1;  // read up to the end of the connection
  }
  if (bytes == 0) return std::nullopt;
  return std::chrono::steady_clock::now() + BodyTime(limits, bytes);
}

}  // namespace

std::chrono::milliseconds BodyTime(const BodyLimits& limits, long long bytes) {
  // An unknown length is given the time of the largest body that would be drained.
  const long long length = bytes < 0 ? static_cast<long long>(kDrainBytes) : bytes;
  const long long rate = static_cast<long long>(std::max<std::size_t>(limits.min_bytes_per_second, 1));
  // Whole seconds and the remainder are converted apart, so that length * 1000 is never formed. At
  // 1000 bytes per second, 2500 bytes give 2000 + 500 ms on top of the base.
  return limits.base + std::chrono::milliseconds(length / rate * 1000 + (length % rate) * 1000 / rate);
}

bool ServeOneRequest(const Poco::Net::StreamSocket& socket, const Poco::Net::HTTPServerParams::Ptr& params,
                     Poco::Net::HTTPRequestHandlerFactory& routes, const BodyLimits& body) {
  auto* impl = dynamic_cast<DeadlineSocketImpl*>(socket.impl());
  if (impl == nullptr) return false;
  // Closes the socket when it goes, unless the socket was taken from it.
  HTTPServerSession session(socket, params);
  bool keep = false;
  try {
    HTTPServerResponseImpl response(session);
    try {
      HTTPServerRequestImpl request(response, session, const_cast<Poco::Net::HTTPServerParams*>(params.get()));
      // The headers must be parsed before the body's time can be known, and the handler may read
      // the body at once, so the deadline changes here.
      impl->SetDeadline(BodyDeadline(request, body));
      response.setDate(Poco::Timestamp());
      response.setVersion(request.getVersion());
      response.setKeepAlive(params->getKeepAlive() && request.getKeepAlive());
      if (const std::string server = params->getSoftwareVersion(); !server.empty()) response.set("Server", server);
      std::unique_ptr<Poco::Net::HTTPRequestHandler> handler(routes.createRequestHandler(request));
      if (handler) {
        // The client is told to send its body only if the status is still 200 after the handler
        // was made; a refusal set by then spares it the upload.
        if (request.getExpectContinue() && response.getStatus() == HTTPResponse::HTTP_OK) response.sendContinue();
        handler->handleRequest(request, response);
        // Set only after the handler returns normally, so an exception leaves it false. The
        // handler can end the connection by turning keep-alive off on the response.
        keep = params->getKeepAlive() && response.getKeepAlive();
      } else {
        SendError(session, HTTPResponse::HTTP_NOT_IMPLEMENTED);
      }
    } catch (const Poco::Net::NoMessageException&) {
      // The client closed the connection before a request.
    } catch (const Poco::Net::MessageException&) {
      SendError(session, HTTPResponse::HTTP_BAD_REQUEST);
    } catch (...) {
      // A handler's failure that it did not answer itself.
      if (!response.sent()) SendError(session, HTTPResponse::HTTP_INTERNAL_SERVER_ERROR);
      keep = false;
    }
  } catch (...) {
  }
  // The socket may outlive this request, kept alive or as a WebSocket, and an old deadline would
  // fail its later reads. The caller's socket keeps impl alive here.
  impl->SetDeadline(std::nullopt);
  // The socket is the session's still unless a WebSocket took it.
  const bool attached = session.socket().impl() == impl;
  // The request stream can hide a timeout or network failure from the handler, so both are asked
  // for here. After either, the rest of a body could be taken for the next request.
  if (!keep || !attached || impl->Expired() || session.networkException() != nullptr) return false;
  Poco::Buffer<char> rest(0);
  session.drainBuffer(rest);
  // The session read these bytes before those still held, so they go in front. If it buffered 20
  // bytes of the next request and 30 are held, the next read starts with the 20.
  if (rest.size() > 0) impl->Unread(std::string_view(rest.begin(), rest.size()));
  // Without this the session's destructor would close the connection that is being kept.
  session.detachSocket();
  return true;
}

}  // namespace quorvel::http
