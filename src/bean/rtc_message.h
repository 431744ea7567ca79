#pragma once
// One message of a peer-to-peer data channel. It travels as a MessagePack map whose keys are the
// field names below, spelled exactly so: they are part of the format peers speak.
#include <cstdint>
#include <string>

namespace quorvel::bean {

enum RtcCmd : int {
  kRtcCmdPing = 1,
  kRtcCmdDocument = 2,
  kRtcCmdSearch = 3,
  kRtcCmdDownload = 4,
  kRtcCmdPreviewImage = 5,
};

enum RtcType : int {
  kRtcTypeRequest = 1,
  kRtcTypeDownloadHead = 10,
  kRtcTypeResultPart = 20,
  kRtcTypeDownloadPart = 21,
  kRtcTypeEnd = 30,
  kRtcTypeError = 99,
};

// The most bytes of Content in one message; with the envelope a message stays within the data
// channel's 64 KiB limit.
inline constexpr std::size_t kRtcMaxContent = 64512;

struct RtcMessage {
  std::string Token;  // a request's verify code: never logged
  std::uint64_t ID = 0;
  int Cmd = 0;
  std::string Content;  // raw bytes
  int Count = 0;
  int Seial = 0;
  int Type = 0;
};

}  // namespace quorvel::bean
