#pragma once
// Test helpers for port choice: whether a loopback port can be bound now, and a port held the
// way another program might hold it, with sharing allowed (which must not let us share it).
#include <optional>

#include <Poco/Exception.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

namespace quorvel::testing {

inline bool CanBind(long port) {
  try {
    Poco::Net::ServerSocket s;
    s.bind(Poco::Net::SocketAddress("127.0.0.1", static_cast<Poco::UInt16>(port)), false, false);
    return true;
  } catch (const Poco::Exception&) {
    return false;
  }
}

// A listening socket on 127.0.0.1:port (0: a port the kernel picks) with SO_REUSEADDR and
// SO_REUSEPORT set; none when the port cannot be taken.
inline std::optional<Poco::Net::ServerSocket> HoldSharedPort(long port) {
  try {
    Poco::Net::ServerSocket s;
    s.bind(Poco::Net::SocketAddress("127.0.0.1", static_cast<Poco::UInt16>(port)), true, true);
    s.listen();
    return s;
  } catch (const Poco::Exception&) {
    return std::nullopt;
  }
}

}  // namespace quorvel::testing
