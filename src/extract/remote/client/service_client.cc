/*
 * Carries a request from a client to its helper program: Ensure supplies the port and generation,
 * PostJson sends the body, and a lasting failure goes back to the Supervisor as a restart. The
 * failed request is not sent again to the new instance.
 */
#include "extract/remote/client/service_client.h"

#include "extract/remote/client/http_post.h"
#include "util/log/log.h"

namespace quorvel::extract::remote::client {

tl::expected<std::string, ExtractResult> PostToService(Supervisor& service, const std::string& route,
                                                       const std::string& body, std::chrono::milliseconds timeout,
                                                       const char* error_label, const RefusedRetry& retry) {
  auto endpoint = service.Ensure();
  if (!endpoint) return tl::unexpected(ExtractResult{"", ExtractTransportError, endpoint.error().text});
  auto reply = PostJson(endpoint->port, route, body, timeout);
  // Only a refused connection is repeated. With times 2 and wait 3 s, up to three posts are made;
  // with times 0 the clock is not touched.
  for (int n = 1; !reply && reply.error().code == CURLE_COULDNT_CONNECT && n <= retry.times; ++n) {
    retry.clock->SleepFor(retry.wait);
    reply = PostJson(endpoint->port, route, body, timeout);
    if (!reply) LOGE(n, error_label, reply.error().text);
  }
  if (!reply) {
    LOGE(error_label, reply.error().text);
    service.RestartAfter(endpoint->generation);
    return tl::unexpected(ExtractResult{"", ExtractTransportError, reply.error().text});
  }
  return std::move(*reply);
}

// Launch is virtual, so the lambda must not run during construction; the Supervisor only stores it
// here.
ServiceClient::ServiceClient(std::string role) : service_(std::move(role), [this] { return Launch(); }) {}

Expected<void> ServiceClient::ExtractStart() {
  auto started = service_.Ensure();
  if (!started) return tl::unexpected(started.error());
  return {};
}

Expected<void> ServiceClient::ExtractReStart() {
  // The lock is dropped between the two calls, so another caller may start the program first;
  // ExtractStart then finds it running.
  service_.Kill();
  return ExtractStart();
}

void ServiceClient::Stop() { service_.Kill(); }

int ServiceClient::Port() {
  auto endpoint = service_.Current();
  return endpoint ? endpoint->port : 0;
}

}  // namespace quorvel::extract::remote::client
