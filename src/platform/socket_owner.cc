#include "platform/socket_owner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace quorvel::platform {
namespace {

Error Errno(const std::string& step) { return Error{"sock_diag " + step + ": " + std::strerror(errno)}; }

inet_diag_req_v2 ExactRequest(const TcpEndpoint& local, const TcpEndpoint& remote) {
  inet_diag_req_v2 req{};
  req.sdiag_family = static_cast<__u8>(local.family);
  req.sdiag_protocol = IPPROTO_TCP;
  req.idiag_states = ~0u;
  // The kernel looks the socket up as an arriving packet would: its own address is "src".
  req.id.idiag_sport = htons(local.port);
  req.id.idiag_dport = htons(remote.port);
  const std::size_t bytes = local.family == AF_INET6 ? 16 : 4;
  std::memcpy(req.id.idiag_src, local.address.data(), bytes);
  std::memcpy(req.id.idiag_dst, remote.address.data(), bytes);
  req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  return req;
}

// The kernel's exact lookup falls back to a listener on the local port when no connection
// matches; only the connection itself answers the question.
bool SameConnection(const inet_diag_sockid& found, const inet_diag_sockid& asked) {
  return found.idiag_sport == asked.idiag_sport && found.idiag_dport == asked.idiag_dport &&
         std::memcmp(found.idiag_src, asked.idiag_src, sizeof asked.idiag_src) == 0 &&
         std::memcmp(found.idiag_dst, asked.idiag_dst, sizeof asked.idiag_dst) == 0;
}

// A socket that no descriptor holds any more (closed, or left waiting in TIME_WAIT) has no
// inode, and the kernel reports its owner as root.
constexpr const char* kClosed = "the socket is closed";

std::string TableName(int family) { return family == AF_INET6 ? "/proc/net/tcp6" : "/proc/net/tcp"; }

// Sends the exact-match request on the netlink socket fd and reads the one answer.
Expected<uid_t> AskKernel(int fd, const TcpEndpoint& local, const TcpEndpoint& remote) {
  // The kernel answers at once; the bound only keeps a broken answer from stalling the caller.
  const timeval bound{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);

  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;  // one socket by its four addresses, not a dump
  message.header.nlmsg_seq = 1;
  message.request = ExactRequest(local, remote);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
    return tl::unexpected(Errno("send"));

  alignas(nlmsghdr) char buffer[8192];
  ssize_t n;
  do {
    n = ::recv(fd, buffer, sizeof buffer, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return tl::unexpected(Errno("receive"));
  int len = static_cast<int>(n);
  for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, len); h = NLMSG_NEXT(h, len)) {
    if (h->nlmsg_type == NLMSG_ERROR) {
      const auto* err = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
      errno = -err->error;
      return tl::unexpected(Errno("lookup"));
    }
    if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
      const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
      if (!SameConnection(found->id, message.request.id)) return Fail("sock_diag lookup: no such connection");
      if (found->idiag_inode == 0) return Fail(std::string("sock_diag lookup: ") + kClosed);
      return static_cast<uid_t>(found->idiag_uid);
    }
  }
  return Fail("sock_diag lookup: no answer");
}

}  // namespace

Expected<uid_t> TcpSocketOwnerFromNetlink(const TcpEndpoint& local, const TcpEndpoint& remote) {
  if (local.family != remote.family) return Fail("sock_diag: the two ends differ in family");
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0) return tl::unexpected(Errno("socket"));
  auto owner = AskKernel(fd, local, remote);
  ::close(fd);
  return owner;
}

Expected<uid_t> TcpSocketOwnerFromTable(const TcpEndpoint& local, const TcpEndpoint& remote) {
  auto rows = ReadTcpTable(local.family);
  if (!rows) return tl::unexpected(rows.error());
  for (const TcpTableRow& row : *rows) {
    if (row.local != local || row.remote != remote) continue;
    if (row.inode == 0) return Fail(TableName(local.family) + ": " + kClosed);
    return row.uid;
  }
  return Fail(TableName(local.family) + ": no such socket");
}

Expected<uid_t> TcpSocketOwner(const TcpEndpoint& local, const TcpEndpoint& remote) {
  auto from_netlink = TcpSocketOwnerFromNetlink(local, remote);
  if (from_netlink) return from_netlink;
  auto from_table = TcpSocketOwnerFromTable(local, remote);
  if (from_table) return from_table;
  return Fail(from_netlink.error().text + "; " + from_table.error().text);
}

}  // namespace quorvel::platform
