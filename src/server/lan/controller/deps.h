#pragma once
// What the LAN server's handlers use, handed over by the service's composition root (or a
// test). Each member outlives the server.
#include <functional>
#include <string>
#include <string_view>

#include "datastore/stores.h"
#include "global/permit/permit_list.h"
#include "service/config/config.h"
#include "service/config/setup.h"
#include "service/preview/image_preview.h"

namespace quorvel::server::lan::controller {

// A 120-pixel-wide PNG thumbnail of an image file's bytes (service::preview::MakeThumbnail in
// the service).
using Thumbnail = service::preview::Thumbnail;
using Thumbnailer = std::function<Thumbnail(const std::string& bytes)>;

// Indexes one new file by name at once (the single-file name index); its outcome is not shown.
using IndexUpload = std::function<void(const std::string& path)>;

struct Deps {
  const datastore::Stores& stores;
  config::ConfigTable& config;  // "SearchMaxCount"
  config::Setup& setup;         // content fragments of searches
  permit::PermitList& permits;
  Thumbnailer thumbnail;      // empty: no decoder, every file counts as no image
  IndexUpload index_upload;   // empty: uploads wait for the next index run
};

}  // namespace quorvel::server::lan::controller
