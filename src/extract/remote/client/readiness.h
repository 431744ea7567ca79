#pragma once
// Bounded waits for a freshly started helper program, on an injectable clock.
#include <chrono>
#include <memory>

#include "platform/process.h"
#include "util/base/clock.h"

namespace quorvel::extract::remote::client {

// How often the waits below look again.
inline constexpr std::chrono::milliseconds kPollInterval{100};

enum class Readiness { kListening, kEnded, kTimedOut };

// Waits until the child itself listens on 127.0.0.1:port, the child has ended (for one, because
// another program took the port first), or bound has passed on clock, whichever comes first.
Readiness WaitUntilListening(platform::ChildProcess& child, int port, Clock& clock, std::chrono::milliseconds bound);

}  // namespace quorvel::extract::remote::client
