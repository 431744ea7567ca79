#pragma once
// The local API's text of the reply envelope (bean::Result). Most routes send the full meta of five texts; "/document", "/start", "/start_manual_index", "/disks" and
// "/current_index_status/:file_cati" send the short meta of three, in name order.
#include <string>

#include <nlohmann/json.hpp>

#include "bean/result.h"

namespace quorvel::server::local::controller {

using bean::kStatusFail;
using bean::kStatusSuccess;
using bean::Meta;
using bean::Result;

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
