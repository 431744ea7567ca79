#pragma once
// The records of the signalling connection: the frames exchanged with the signalling server, its
// replies, and the peer payloads that it relays between machines (JSON, keys in this order).
#include <cstdint>
#include <string>
#include <tuple>

#include "util/fields/field.h"

namespace quorvel::bean {

inline constexpr const char* kSignalTypeRequest = "Request";
inline constexpr const char* kSignalTypeResponse = "Response";
inline constexpr const char* kSignalCmdRegister = "Register";
inline constexpr const char* kSignalCmdForward = "Forward";

// One text frame of the signalling connection, in either direction.
struct SignalMessage {
  std::uint64_t Id = 0;
  std::string Content;
  std::string Type;
  std::string Cmd;
  std::string MachineId;

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("Id", "id", &SignalMessage::Id), Make("Content", "content", &SignalMessage::Content),
                      Make("Type", "type", &SignalMessage::Type), Make("Cmd", "cmd", &SignalMessage::Cmd),
                      Make("MachineId", "machine_id", &SignalMessage::MachineId)};
  }
};

// The answer to "Register": this machine's id.
struct RegistRes {
  std::string Code;
  static constexpr auto Fields() { return std::tuple{fields::Make("Code", "code", &RegistRes::Code)}; }
};

inline constexpr int kCommonStatusSuccess = 1;
inline constexpr int kCommonStatusFailure = -1;

// The answer to "Forward".
struct CommonRes {
  std::string ErrMsg;
  int Status = 0;
  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("ErrMsg", "err_msg", &CommonRes::ErrMsg), Make("Status", "status", &CommonRes::Status)};
  }
};

inline constexpr const char* kRtcCmdConnect = "Connect";
inline constexpr const char* kRtcCmdOfferSdp = "OfferSDPShare";
inline constexpr const char* kRtcCmdAnswerSdp = "AnswerSDPShare";
inline constexpr const char* kRtcCmdOfferCandidate = "OfferCandidateShare";
inline constexpr const char* kRtcCmdAnswerCandidate = "AnswerCandidateShare";

// The keys every peer payload shares.
struct RtcSignalMessage {
  std::string Cmd;
  std::string SessionId;
  std::string MachineId;
  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("Cmd", "cmd", &RtcSignalMessage::Cmd),
                      Make("SessionId", "session_id", &RtcSignalMessage::SessionId),
                      Make("MachineId", "machine_id", &RtcSignalMessage::MachineId)};
  }
};

struct ConnectReq {
  std::string Cmd;
  std::string SessionId;
  std::string MachineId;  // empty
  std::string FromMachineId;
  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("Cmd", "cmd", &ConnectReq::Cmd), Make("SessionId", "session_id", &ConnectReq::SessionId),
                      Make("MachineId", "machine_id", &ConnectReq::MachineId),
                      Make("FromMachineId", "from_machine_id", &ConnectReq::FromMachineId)};
  }
};

// "sdp" is the JSON text {"type", "sdp"} of a session description.
struct SDPShare {
  std::string Cmd;
  std::string SessionId;
  std::string MachineId;
  std::string Sdp;
  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("Cmd", "cmd", &SDPShare::Cmd), Make("SessionId", "session_id", &SDPShare::SessionId),
                      Make("MachineId", "machine_id", &SDPShare::MachineId), Make("Sdp", "sdp", &SDPShare::Sdp)};
  }
};

struct CandidateShare {
  std::string Cmd;
  std::string SessionId;
  std::string MachineId;
  std::string Candidate;  // "candidate:" + the attribute value
  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("Cmd", "cmd", &CandidateShare::Cmd),
                      Make("SessionId", "session_id", &CandidateShare::SessionId),
                      Make("MachineId", "machine_id", &CandidateShare::MachineId),
                      Make("Candidate", "candidate", &CandidateShare::Candidate)};
  }
};

}  // namespace quorvel::bean
