/*
 * Keeps one process-wide port number in an atomic, so threads can read and set it without a lock.
 */
#include "server/local/local_api_port.h"

#include <atomic>

namespace quorvel::server::local {
namespace {

std::atomic<int> bound_port{0};

}  // namespace

std::string LocalApiPort() { return std::to_string(bound_port.load()); }

void SetLocalApiPort(int port) { bound_port.store(port); }

}  // namespace quorvel::server::local
