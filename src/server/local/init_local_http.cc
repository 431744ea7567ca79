/*
 * Brings the local server up and blocks until it stops. The bound port is stored in deps, written
 * to the port file and printed, all before Start.
 */
#include "server/local/init_local_http.h"

#include <iostream>

#include "server/local/allowed_origins.h"
#include "server/local/messages.h"
#include "server/local/port_file.h"
#include "server/local/route_table.h"
#include "util/log/log.h"

namespace quorvel::server::local {

Expected<std::unique_ptr<LocalServer>> InitLocalHttp(const controller::Deps& deps, const std::string& app_port_file,
                                                     const std::string& /*port*/) {
  ServerOptions options;
  // Holds a reference to the config, not a copy, so the config must outlive the server; each call
  // reads the list afresh.
  options.allowed_origins = [&config = deps.config] { return ConfiguredAllowedOrigins(config); };
  auto server = LocalServer::Listen(LocalRoutes(deps), std::move(options));
  if (!server) return tl::unexpected(server.error());
  const int port = (*server)->Port();
  // Stored before Start, so no request handler can run while the port is still unset.
  if (deps.local_api_port) deps.local_api_port->store(port);
  if (auto written = WritePortFile(app_port_file, port); !written) {
    LOGE(written.error());
    std::cout << msg::kWriteFail << std::endl;
  }
  std::cout << msg::kHttpStart << '\n' << port << std::endl;
  (*server)->Start();
  return server;
}

void ServeUntilStopped(LocalServer& server) {
  server.Wait();
  std::cout << msg::kHttpFail << ' ' << msg::kServingStopped << std::endl;
}

}  // namespace quorvel::server::local
