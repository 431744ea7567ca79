#pragma once
// A machine that this one reaches over peer-to-peer connections, as kept in the setup. The
// verify code is the other machine's secret: never log it.
#include <string>
#include <tuple>

#include "util/fields/field.h"

namespace quorvel::bean {

struct P2PAccess {
  std::string MachineId;
  std::string Name;
  std::string VerifyCode;
  bool Status = false;

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("MachineId", "machine_id", &P2PAccess::MachineId),
                      Make("Name", "name", &P2PAccess::Name),
                      Make("VerifyCode", "verify_code", &P2PAccess::VerifyCode),
                      Make("Status", "status", &P2PAccess::Status)};
  }
};

}  // namespace quorvel::bean
