/*
 * Returns the text of the first check that fails. The order matters: a request without a user name
 * or password never reaches AdmitAddress, so it does not get its address listed.
 */
#include "server/lan/admission.h"

#include "server/lan/messages.h"

namespace quorvel::server::lan {

const char* Admit(const Admission& admission, const controller::Credentials& credentials, const std::string& client_ip) {
  if (credentials.username.empty()) return msg::kUsernameEmpty;
  if (credentials.password.empty()) return msg::kPasswordEmpty;
  if (!admission.ips.AdmitAddress(client_ip)) return msg::kIpNotApproved;
  if (!admission.permits.GetPermitInfo(credentials.username, credentials.password).first) return msg::kNotPermitted;
  return nullptr;
}

}  // namespace quorvel::server::lan
