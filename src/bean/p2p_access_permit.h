#pragma once
// What one machine (or "all" machines without an entry of their own) may reach over
// peer-to-peer connections.
#include <string>
#include <tuple>
#include <vector>

#include "util/fields/field.h"

namespace quorvel::bean {

struct P2PAccessPermit {
  std::string MachineId;  // or "all"
  std::string Name;       // a label only
  std::vector<std::string> FolderScope;
  bool Download = false;  // downloads and previews

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("MachineId", "machine_id", &P2PAccessPermit::MachineId),
                      Make("Name", "name", &P2PAccessPermit::Name),
                      Make("FolderScope", "folder_scope", &P2PAccessPermit::FolderScope),
                      Make("Download", "download", &P2PAccessPermit::Download)};
  }
};

}  // namespace quorvel::bean
