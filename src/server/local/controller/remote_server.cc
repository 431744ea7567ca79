/*
 * Both routes end in one shared step, SwitchReply, which reports and stores what the server is
 * doing after the switch. A start turns a server that is not running after the wait into a failure
 * carrying its start error; a stop passes on the outcome of Shutdown.
 */
#include "server/local/controller/remote_server.h"

#include <string>

#include "server/local/controller/messages.h"
#include "service/config/keys.h"
#include "util/fields/json.h"
#include "util/log/log.h"

namespace quorvel::server::local::controller {
namespace {

// {"data": whether the server runs now, "meta"}; the outcome is stored for the next start.
Reply SwitchReply(const Deps& deps, const Expected<void>& outcome) {
  LanSwitch& server = *deps.remote.server;
  // Asked once, so that the reply and the stored status agree. A failed stop with the server still
  // up gives a fail meta, data true and a stored "1".
  const bool running = server.Running();
  Result result;
  result.Data = running;
  if (outcome) {
    result.Meta.Status = result.Meta.Name = kStatusSuccess;
  } else {
    result.Meta = FailMeta(outcome.error().text, outcome.error().text);
  }
  deps.config.SetConfig(config::kRemoteServerStatus, running ? "1" : config::kRemoteServerStatusDefault);
  LOGD(msg::kMeta, fields::DumpJson(MetaJson(result.Meta)));
  return FullReply(result);
}

}  // namespace

Reply StartRemoteServer(const Deps& deps, const Request&) {
  if (deps.remote.hand_off) deps.remote.hand_off();
  LanSwitch& server = *deps.remote.server;
  server.StartAndWait(kStartWait);
  Expected<void> outcome;
  if (!server.Running()) outcome = Fail(server.StartErr());
  return SwitchReply(deps, outcome);
}

Reply StopRemoteServer(const Deps& deps, const Request&) {
  return SwitchReply(deps, deps.remote.server->Shutdown());
}

}  // namespace quorvel::server::local::controller
