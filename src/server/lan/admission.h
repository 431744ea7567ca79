#pragma once
// The admission step every LAN request passes before its handler: credentials present, the
// client's address approved (while the switch is on), and a permit for the credentials. It
// reads only the in-memory lists.
#include <string>

#include "global/permit/permit_ips.h"
#include "global/permit/permit_list.h"
#include "server/lan/controller/credentials.h"

namespace quorvel::server::lan {

struct Admission {
  permit::PermitList& permits;
  permit::PermitIpList& ips;
};

// The refusal text (messages.h), or nullptr when the request is admitted. client_ip is the TCP
// peer's address; forwarding headers are never consulted. An address refused by the switch is
// listed, not approved, for the user to decide on.
const char* Admit(const Admission& admission, const controller::Credentials& credentials, const std::string& client_ip);

}  // namespace quorvel::server::lan
