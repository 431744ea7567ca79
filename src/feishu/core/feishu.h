#pragma once
// Everything of cloud documents that the service owns once: the platform client, the login
// state and the downloader, built over the configuration table. The base addresses of the
// platform come from the configuration keys kFeishuPassportBaseUrl and kFeishuOpenApiBaseUrl,
// read at each call.
#include <chrono>

#include "feishu/core/download.h"
#include "feishu/core/login.h"
#include "feishu/sdk/sdk.h"
#include "service/config/config.h"
#include "util/base/clock.h"

namespace quorvel::feishu::core {

class Feishu {
 public:
  struct Options {
    sdk::HttpOptions http;
    std::chrono::milliseconds export_poll_interval{2000};
    int export_max_polls = 150;
  };
  Feishu(config::ConfigTable& config, Clock& clock);
  Feishu(config::ConfigTable& config, Clock& clock, Options options);

  const sdk::Client& Client() const { return client_; }
  FeishuLogin& Login() { return login_; }
  const Downloader& Download() const { return downloader_; }

 private:
  sdk::Client client_;
  FeishuLogin login_;
  Downloader downloader_;
};

// The base addresses as configured, each stored with its default at its first read.
sdk::Endpoints ConfiguredEndpoints(config::ConfigTable& config);

}  // namespace quorvel::feishu::core
