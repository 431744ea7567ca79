#pragma once
// The remote-access routes: the approved client addresses of this machine's LAN server and
// their switch, its permits, and the other machines whose LAN servers this machine uses. Every
// change is saved at once and every reply shows the list after it, passwords masked.
#include "server/local/controller/deps.h"
#include "server/local/controller/exchange.h"

namespace quorvel::server::local::controller {

Reply AccessPermitIPList(const Deps& deps, const Request& request);
Reply AccessPermitIPAdd(const Deps& deps, const Request& request);
Reply AccessPermitIPDel(const Deps& deps, const Request& request);
Reply AccessPermitIPEdit(const Deps& deps, const Request& request);
Reply AccessPermitIPControl(const Deps& deps, const Request& request);

Reply AccessPermitList(const Deps& deps, const Request& request);
Reply AccessPermitAdd(const Deps& deps, const Request& request);
Reply AccessPermitDel(const Deps& deps, const Request& request);

Reply AccessList(const Deps& deps, const Request& request);
Reply AccessAdd(const Deps& deps, const Request& request);
Reply AccessDel(const Deps& deps, const Request& request);
Reply AccessRefresh(const Deps& deps, const Request& request);
Reply AccessListForSearch(const Deps& deps, const Request& request);
Reply AccessListForUpload(const Deps& deps, const Request& request);

}  // namespace quorvel::server::local::controller
