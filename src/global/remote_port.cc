/*
 * Keeps the port in a function-local static, built on first use and "22243" until replaced.
 */
#include "global/remote_port.h"

namespace quorvel::global {

namespace {
std::string& Port() {
  static std::string port = "22243";
  return port;
}
}  // namespace

void SetRemoteServPort(std::string port) { Port() = std::move(port); }
const std::string& RemoteServPort() { return Port(); }

}  // namespace quorvel::global
