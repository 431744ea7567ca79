#include "server/lan/controller/send_file.h"

#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/DateTimeParser.h>
#include <Poco/Exception.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include "server/lan/controller/byte_range.h"

namespace quorvel::server::lan::controller {
namespace {

using Poco::Net::HTTPResponse;

std::string HttpDate(std::time_t seconds) {
  return Poco::DateTimeFormatter::format(Poco::Timestamp::fromEpochTime(seconds), Poco::DateTimeFormat::HTTP_FORMAT);
}

// Whether the client's copy, dated by "If-Modified-Since", is still current.
bool NotModified(const Poco::Net::HTTPServerRequest& req, std::time_t modified) {
  const std::string since = req.get("If-Modified-Since", "");
  if (since.empty()) return false;
  try {
    int tz = 0;
    const Poco::DateTime date = Poco::DateTimeParser::parse(since, tz);
    return modified <= date.timestamp().epochTime() - tz;
  } catch (const Poco::Exception&) {
    return false;
  }
}

// Writes length bytes of the file from offset; false when the file or the connection fails.
bool CopyBytes(int fd, std::uint64_t offset, std::uint64_t length, std::ostream& out) {
  std::vector<char> buffer(64 << 10);
  while (length > 0) {
    const std::size_t want = length < buffer.size() ? static_cast<std::size_t>(length) : buffer.size();
    const ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(offset));
    if (n <= 0) return false;
    out.write(buffer.data(), n);
    if (!out) return false;
    offset += static_cast<std::uint64_t>(n);
    length -= static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace

int SendFile(LanRequest& r, int fd, const struct stat& st) {
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  const std::string last_modified = HttpDate(st.st_mtime);
  r.resp.set("Last-Modified", last_modified);
  r.resp.set("Accept-Ranges", "bytes");
  if (NotModified(r.req, st.st_mtime)) {
    r.resp.setStatus(HTTPResponse::HTTP_NOT_MODIFIED);
    r.resp.setContentLength(0);
    r.resp.send();
    return 304;
  }
  RangeAsk ask = ParseRange(r.req.get("Range", ""), size);
  // A range of another version of the file is no use: the whole file then.
  const std::string if_range = r.req.get("If-Range", "");
  if (!if_range.empty() && if_range != last_modified) ask = RangeAsk{};

  if (ask.kind == RangeAsk::Kind::kUnsatisfiable) {
    r.resp.setStatus(HTTPResponse::HTTP_REQUESTED_RANGE_NOT_SATISFIABLE);
    r.resp.set("Content-Range", "bytes */" + std::to_string(size));
    r.resp.setContentLength(0);
    r.resp.send();
    return 416;
  }
  std::uint64_t first = 0, length = size;
  int status = 200;
  if (ask.kind == RangeAsk::Kind::kPart) {
    first = ask.first;
    length = ask.length;
    status = 206;
    r.resp.set("Content-Range",
               "bytes " + std::to_string(first) + "-" + std::to_string(first + length - 1) + "/" + std::to_string(size));
  }
  r.resp.setStatus(static_cast<HTTPResponse::HTTPStatus>(status));
  r.resp.setContentLength64(static_cast<Poco::Int64>(length));
  std::ostream& out = r.resp.send();
  // A file that shrank or a client that left ends the connection; the reply was already begun.
  if (!CopyBytes(fd, first, length, out)) r.resp.setKeepAlive(false);
  return status;
}

}  // namespace quorvel::server::lan::controller
