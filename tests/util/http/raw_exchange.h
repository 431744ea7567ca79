#pragma once
// Requests written byte for byte, for what HTTP client libraries will not send: doubled headers,
// a Content-Length beside a Transfer-Encoding, no Host at all.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace quorvel::testing {

// A request of the given header lines (without line ends) and body, exactly as given.
inline std::string RawRequest(const std::string& method, const std::string& target,
                              const std::vector<std::string>& header_lines, const std::string& body = "") {
  std::string r = method + " " + target + " HTTP/1.1\r\n";
  for (const auto& line : header_lines) r += line + "\r\n";
  return r + "\r\n" + body;
}

// body as one chunk and the last, empty one: the body of a "Transfer-Encoding: chunked" request.
inline std::string Chunked(const std::string& body) {
  char size[20];
  std::snprintf(size, sizeof size, "%zx", body.size());
  return std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n";
}

// What the server at 127.0.0.1:port writes back until it closes the connection (send requests
// that end it: "Connection: close", or one the server refuses). "" when nothing came. With
// end_sending the client shuts its sending side after the request, as one that gave up would.
inline std::string RawExchange(int port, const std::string& request, bool end_sending = false) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return "";
  const timeval bound{60, 0};  // a server that never answers fails the test instead of hanging it
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    for (std::size_t sent = 0; sent < request.size();) {
      const ssize_t n = ::send(s, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    if (end_sending) ::shutdown(s, SHUT_WR);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(s, buf, sizeof buf)) > 0) reply.append(buf, static_cast<std::size_t>(n));
  }
  ::close(s);
  return reply;
}

// The status code of a raw reply; 0 when it is none.
inline int RawStatus(const std::string& reply) {
  if (reply.rfind("HTTP/1.", 0) != 0 || reply.size() < 12) return 0;
  return std::atoi(reply.c_str() + 9);
}

// The body of a raw reply (everything after the blank line).
inline std::string RawBody(const std::string& reply) {
  const auto end = reply.find("\r\n\r\n");
  return end == std::string::npos ? "" : reply.substr(end + 4);
}

}  // namespace quorvel::testing
