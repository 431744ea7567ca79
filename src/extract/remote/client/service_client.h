#pragma once
// What the clients of gleand, vellumd and lensd share: the helper program starts on first use (or
// on ExtractStart), is killed by Stop and with the client, and starts again after a transport
// failure. Each client says how its program is launched and what it posts.
#include <chrono>
#include <string>

#include "extract/remote/client/extract_result.h"
#include "extract/remote/client/supervisor.h"
#include "util/base/clock.h"

namespace quorvel::extract::remote::client {

// Refused connections (the program is still starting, or has died) are tried this many more
// times, wait apart on clock, before the failure counts.
struct RefusedRetry {
  int times = 0;
  std::chrono::milliseconds wait{0};
  Clock* clock = nullptr;  // needed when times > 0
};

// Posts body to route on the service's running instance (started first when needed) and gives the
// reply body. A transport failure that remains is logged after error_label, restarts the program
// and comes back as an ExtractTransportError result with libcurl's text.
tl::expected<std::string, ExtractResult> PostToService(Supervisor& service, const std::string& route,
                                                       const std::string& body, std::chrono::milliseconds timeout,
                                                       const char* error_label, const RefusedRetry& retry = {});

class ServiceClient {
 public:
  virtual ~ServiceClient() = default;
  ServiceClient(const ServiceClient&) = delete;
  ServiceClient& operator=(const ServiceClient&) = delete;

  // Starts the program unless it runs; the start's error otherwise.
  Expected<void> ExtractStart();
  // Kills the running program and starts a new one.
  Expected<void> ExtractReStart();
  // Kills the program (also done when the client is destroyed).
  void Stop();
  // The port of the running program, 0 when none runs.
  int Port();

 protected:
  // role names the program in the child registry.
  explicit ServiceClient(std::string role);

  // Starts the program and waits until it may be used; called with no other start under way.
  virtual Expected<Instance> Launch() = 0;

  Supervisor& Service() { return service_; }

 private:
  Supervisor service_;
};

}  // namespace quorvel::extract::remote::client
