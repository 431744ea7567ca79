#pragma once
// The requests another machine sends over a data channel: ping, search, document, download and
// image preview. Each is admitted by the verify code and the machine's permit, reaches only
// files below the permitted folders, and answers through the session's writer.
#include <cstdint>
#include <string>

#include "bean/rtc_message.h"
#include "datastore/stores.h"
#include "server/p2p/abstract/abstract.h"
#include "server/p2p/p2pinfo/p2p_info.h"
#include "service/config/setup.h"
#include "service/preview/image_preview.h"

namespace quorvel::p2p::handler {

struct Deps {
  const datastore::Stores& stores;
  config::Setup& setup;
  const p2pinfo::P2pInfo& info;
  std::int64_t max_count;  // the largest search page
  service::preview::PreviewOptions preview;
};

void Ping(const Deps& deps, const bean::RtcMessage& req, const std::string& machine_id, abstract::RtcResponseWriter& w);
void Search(const Deps& deps, const bean::RtcMessage& req, const std::string& machine_id, abstract::RtcResponseWriter& w);
void Document(const Deps& deps, const bean::RtcMessage& req, const std::string& machine_id,
              abstract::RtcResponseWriter& w);
void Download(const Deps& deps, const bean::RtcMessage& req, const std::string& machine_id,
              abstract::RtcResponseWriter& w);
void PreviewImage(const Deps& deps, const bean::RtcMessage& req, const std::string& machine_id,
                  abstract::RtcResponseWriter& w);

// Runs the handler of the request's command; other commands get no reply. A store failure is
// answered as a failure.
void HandleRequest(const Deps& deps, const bean::RtcMessage& req, const std::string& machine_id,
                   abstract::RtcResponseWriter& w);

}  // namespace quorvel::p2p::handler
