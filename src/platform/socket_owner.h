#pragma once
// Who owns the other end of a TCP connection on this machine: the kernel records the user of
// every socket, so a loopback server can tell which local account a client runs as.
#include <sys/types.h>

#include "platform/tcp_table.h"
#include "util/base/error.h"

namespace quorvel::platform {

// The owner (user id) of the open TCP socket on this machine whose own address is `local` and
// whose peer is `remote`. For a client of a server, local is the server's peer address and remote
// the server's own. A socket that no process holds any more (closed, or waiting out TIME_WAIT)
// counts as none: the kernel reports root as the owner of such a socket. Asks the kernel's socket
// diagnostics over netlink first and reads /proc/net/tcp (or tcp6) when that gives no answer;
// fails when neither finds the socket, with both reasons. Never blocks for more than about a
// second.
Expected<uid_t> TcpSocketOwner(const TcpEndpoint& local, const TcpEndpoint& remote);

// The two sources on their own, for tests and for the log of a failure.
Expected<uid_t> TcpSocketOwnerFromNetlink(const TcpEndpoint& local, const TcpEndpoint& remote);
Expected<uid_t> TcpSocketOwnerFromTable(const TcpEndpoint& local, const TcpEndpoint& remote);

}  // namespace quorvel::platform
