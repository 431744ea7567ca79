/*
 * Wires the platform client, the login state and the downloader to one configuration table and one
 * clock. All of them work through references, so the table and the clock must outlive this object.
 */
#include "feishu/core/feishu.h"

#include "service/config/keys.h"

namespace quorvel::feishu::core {

// Both fields are filled by position: passport address first, then open API.
sdk::Endpoints ConfiguredEndpoints(config::ConfigTable& config) {
  return {config.GetConfig(config::kFeishuPassportBaseUrl, config::kFeishuPassportBaseUrlDefault),
          config.GetConfig(config::kFeishuOpenApiBaseUrl, config::kFeishuOpenApiBaseUrlDefault)};
}

Feishu::Feishu(config::ConfigTable& config, Clock& clock) : Feishu(config, clock, Options{}) {}

// client_ must stay declared before login_ and downloader_, since members are built in declaration
// order and both are handed a reference to it.
Feishu::Feishu(config::ConfigTable& config, Clock& clock, Options options)
    : client_({[&config] { return ConfiguredEndpoints(config); }, options.http}),
      login_({config, client_, clock}),
      downloader_({client_, clock, options.export_poll_interval, options.export_max_polls}) {}

}  // namespace quorvel::feishu::core
