#pragma once
// The reply envelope of the local API: {"data": payload, "meta": outcome}. Most routes send the
// full meta of five texts; "/document", "/start", "/start_manual_index", "/disks" and
// "/current_index_status/:file_cati" send the short meta of three, in name order.
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "util/fields/field.h"

namespace quorvel::server::local::controller {

inline constexpr const char* kStatusSuccess = "success";
inline constexpr const char* kStatusFail = "fail";

struct Meta {
  std::string Status;   // "success", "fail", "progress" or "complete"
  std::string Code;     // never set here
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

// One record whatever the payload: Data holds it as JSON.
struct Result {
  nlohmann::ordered_json Data = nlohmann::ordered_json::object();
  controller::Meta Meta;
};

// Status, name and message "success".
controller::Meta SuccessMeta();
// Status "fail" with the given name and message.
controller::Meta FailMeta(std::string name, std::string message);

// The meta's JSON: all five members, or only "message", "name", "status" for the short form.
nlohmann::ordered_json MetaJson(const controller::Meta& meta);
nlohmann::ordered_json ShortMetaJson(const controller::Meta& meta);

// The envelope's text, full or short form.
std::string EncodeFull(const Result& result);
std::string EncodeShort(const Result& result);

}  // namespace quorvel::server::local::controller
