#pragma once
// One helper program that scoutd starts on first use and starts again after a transport failure.
// The running child is registered under its role (platform/children.h), so the parent watch
// kills it when scoutd ends.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "extract/remote/client/port_reservations.h"
#include "platform/process.h"
#include "util/base/error.h"

namespace quorvel::extract::remote::client {

// One started instance of the program.
struct Instance {
  std::shared_ptr<platform::ChildProcess> child;
  int port = 0;
  PortReservation reservation;  // held while the instance lives; empty when the program picked its port
};

// Where to reach the instance now running, and which instance it is.
struct Endpoint {
  int port = 0;
  std::uint64_t generation = 0;
};

// Starts a child and registers it under role at once (so that it is killed with scoutd even while
// its start is still being waited for).
Expected<std::shared_ptr<platform::ChildProcess>> StartRegistered(const std::string& role,
                                                                  const platform::ChildSpec& spec);

// Kills a child and takes it out of the registry when it is still the one registered for role.
void KillRegistered(const std::string& role, const std::shared_ptr<platform::ChildProcess>& child);

class Supervisor {
 public:
  // start launches the program (through StartRegistered) and waits until it may be used; on a
  // failure it kills what it started and gives the error.
  using StartFn = std::function<Expected<Instance>()>;

  Supervisor(std::string role, StartFn start);
  ~Supervisor();  // kills the running instance
  Supervisor(const Supervisor&) = delete;
  Supervisor& operator=(const Supervisor&) = delete;

  // The running instance, started first when there is none. A failed start leaves the service
  // not started, so the next call tries again.
  Expected<Endpoint> Ensure();

  // After a transport failure with the instance of generation: kills it and starts a new one.
  // When another caller has already done so since, it does nothing, so that concurrent failures
  // restart the program once.
  void RestartAfter(std::uint64_t generation);

  // Kills the running instance; the next Ensure starts a new one.
  void Kill();

  // The running instance, none when none runs; starts nothing.
  std::optional<Endpoint> Current();

  const std::string& Role() const { return role_; }

 private:
  Expected<Endpoint> StartLocked();
  void KillLocked();

  const std::string role_;
  const StartFn start_;
  std::mutex mu_;  // held across a whole start, so that at most one instance starts at a time
  std::optional<Instance> running_;
  std::uint64_t generation_ = 0;
};

}  // namespace quorvel::extract::remote::client
