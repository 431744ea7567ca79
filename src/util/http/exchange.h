#pragma once
// The request and reply steps every server here repeats: the target's path and query, a body
// read under a cap, and a reply sent whole with its length.
#include <cstddef>
#include <string>
#include <string_view>

namespace Poco::Net {
class HTTPServerRequest;
class HTTPServerResponse;
}  // namespace Poco::Net

namespace quorvel::http {

struct Target {
  std::string path;   // up to the first "?"
  std::string query;  // after it, undecoded
};

Target SplitTarget(const std::string& uri);

// Appends the request body to body until it ends. Returns false, with body cleared, when the
// body is longer than max_bytes, whether declared so by its Content-Length or found so while
// reading. The rest of such a body is read and dropped, up to kDrainBytes, so that a client still
// sending it gets the reply instead of a reset connection; a longer one is left unread. Either
// way close the connection after the reply. A failing stream throws its Poco::Exception, with
// what arrived left in body.
inline constexpr std::size_t kDrainBytes = std::size_t{64} << 20;

bool ReadBodyUpTo(Poco::Net::HTTPServerRequest& req, std::size_t max_bytes, std::string& body);

// Reads and drops the body of a refused request, up to kDrainBytes (as ReadBodyUpTo does with an
// oversized one); a body declared longer, or one without a length that would run until the
// client closes, is left unread. Never throws. Close the connection after the reply.
void DropBody(Poco::Net::HTTPServerRequest& req);

// Sends status, content type (none when empty), Content-Length and body; headers set on resp
// before go along.
void SendReply(Poco::Net::HTTPServerResponse& resp, int status, const std::string& content_type,
               std::string_view body);

// SendReply for long bodies (megabytes of text): the head goes through the response, the body
// straight onto the connection in as few writes as it takes, not in the response stream's 4 KiB
// pieces.
void SendLongReply(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& resp, int status,
                   const std::string& content_type, std::string_view body);

}  // namespace quorvel::http
