#pragma once
// Requests of the peer-to-peer routes and of the data channel. A machine token is the other
// machine's verify code: never log it.
#include <string>
#include <tuple>
#include <vector>

#include "util/fields/field.h"

namespace quorvel::bean {

struct P2pMachineInfo {
  std::string MachineId;
  std::string MachineToken;
  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("MachineId", "machine_id", &P2pMachineInfo::MachineId),
                      Make("MachineToken", "machine_token", &P2pMachineInfo::MachineToken)};
  }
};

struct P2pPingReq {
  std::vector<P2pMachineInfo> Machines;
  static constexpr auto Fields() { return std::tuple{fields::Make("Machines", "machines", &P2pPingReq::Machines)}; }
};

// "/p2p/search" carries "machines" beside the keys of SearchInfo in one object; the machines
// are read from it with this record and the search fields with SearchInfo.
using P2pMachines = P2pPingReq;

struct P2pDocumentReq {
  std::string MachineId;
  std::string MachineToken;
  std::string ID;  // the file's full path on that machine
  std::string FileCati;
  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("MachineId", "machine_id", &P2pDocumentReq::MachineId),
                      Make("MachineToken", "machine_token", &P2pDocumentReq::MachineToken),
                      Make("ID", "id", &P2pDocumentReq::ID), Make("FileCati", "file_cati", &P2pDocumentReq::FileCati)};
  }
};

struct P2pDowloadReq {
  std::string ToFolder;
  bool Force = false;
  std::vector<P2pDocumentReq> Files;
  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("ToFolder", "to_folder", &P2pDowloadReq::ToFolder),
                      Make("Force", "force", &P2pDowloadReq::Force), Make("Files", "files", &P2pDowloadReq::Files)};
  }
};

// A failed item of "/p2p/download": the item (without its token) and why.
struct P2pFailID {
  std::string MachineId;
  std::string MachineToken;  // left empty: replies never carry a verify code
  std::string ID;
  std::string FileCati;
  std::string Cause;
  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("MachineId", "machine_id", &P2pFailID::MachineId),
                      Make("MachineToken", "machine_token", &P2pFailID::MachineToken),
                      Make("ID", "id", &P2pFailID::ID), Make("FileCati", "file_cati", &P2pFailID::FileCati),
                      Make("Cause", "cause", &P2pFailID::Cause)};
  }
};

// The "data" of every frame of "/p2p/download".
struct P2pDowloadRes {
  float Percent = 0;
  std::string Message;
  std::vector<P2pFailID> FailIds;
  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("Percent", "percent", &P2pDowloadRes::Percent),
                      Make("Message", "message", &P2pDowloadRes::Message),
                      Make("FailIds", "fail_ids", &P2pDowloadRes::FailIds)};
  }
};

}  // namespace quorvel::bean
