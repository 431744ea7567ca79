#include "server/local/init_local_http.h"

#include <iostream>
#include <memory>

#include "server/local/local_api_port.h"
#include "server/local/local_server.h"
#include "server/local/messages.h"
#include "server/local/port_file.h"
#include "server/local/route_table.h"
#include "util/log/log.h"

namespace quorvel::server::local {

Expected<void> InitLocalHttp(const std::string& app_port_file, const std::string& /*port*/) {
  auto server = LocalServer::Listen(LocalRoutes());
  if (!server) return tl::unexpected(server.error());
  const int port = (*server)->Port();
  SetLocalApiPort(port);
  if (auto written = WritePortFile(app_port_file, port); !written) {
    LOGE(written.error());
    std::cout << msg::kWriteFail << std::endl;
  }
  std::cout << msg::kHttpStart << '\n' << port << std::endl;

  (*server)->Start();
  (*server)->Wait();
  std::cout << msg::kHttpFail << ' ' << msg::kServingStopped << std::endl;
  return {};
}

}  // namespace quorvel::server::local
