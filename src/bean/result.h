#pragma once
// The reply envelope of the local API, the LAN server and the peer-to-peer handlers:
// {"data": payload, "meta": outcome}.
#include <string>
#include <utility>
#include <tuple>

#include <nlohmann/json.hpp>

#include "util/fields/field.h"

namespace quorvel::bean {

inline constexpr const char* kStatusSuccess = "success";
inline constexpr const char* kStatusFail = "fail";

struct Meta {
  std::string Status;   // "success", "fail", "progress" or "complete"
  std::string Code;
  std::string Total;    // rows of a list reply, in decimal
  std::string Name;
  std::string Message;

  bool operator==(const Meta&) const = default;

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("Status", "status", &Meta::Status), Make("Code", "code", &Meta::Code),
                      Make("Total", "total", &Meta::Total), Make("Name", "name", &Meta::Name),
                      Make("Message", "message", &Meta::Message)};
  }
};

// A meta with its status, name and message; code and total empty.
inline Meta MetaOf(std::string status, std::string name, std::string message) {
  return Meta{.Status = std::move(status), .Name = std::move(name), .Message = std::move(message)};
}

// One record whatever the payload: Data holds it as JSON.
struct Result {
  nlohmann::ordered_json Data = nlohmann::ordered_json::object();
  bean::Meta Meta;
};

}  // namespace quorvel::bean
