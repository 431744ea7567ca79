#pragma once
// MessagePack encoding of data-channel messages and of the records they carry. Records travel as
// maps of their JSON form; raw bytes (file parts, images, encoded records) as MessagePack binary.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bean/result.h"
#include "bean/rtc_message.h"
#include "util/base/error.h"

namespace quorvel::p2p::rtc {

std::string EncodeRtcMessage(const bean::RtcMessage& message);
Expected<bean::RtcMessage> DecodeRtcMessage(std::string_view bytes);

// A record (its JSON form) as one MessagePack value, and back.
std::string EncodeRecord(const nlohmann::ordered_json& value);
Expected<nlohmann::ordered_json> DecodeRecord(std::string_view bytes);

// The encoding of a reply's result, which the answering side cuts into parts and the caller
// joins and decodes.
std::string EncodeResult(const bean::Result& result);
Expected<bean::Result> DecodeResult(std::string_view bytes);

}  // namespace quorvel::p2p::rtc
