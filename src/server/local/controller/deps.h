#pragma once
// What the local API's handlers use, handed to the route table by the service's composition
// root (or by a test). Each member outlives the server.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "datastore/stores.h"
#include "feishu/core/feishu.h"
#include "global/ocr.h"
#include "global/start_signal.h"
#include "search/fileindex/common_index.h"
#include "search/fileindex/index_image_file_content.h"
#include "server/local/controller/p2p_control.h"
#include "server/local/controller/remote_access_deps.h"
#include "server/local/controller/setup_sharing.h"
#include "service/config/config.h"
#include "service/config/setup.h"
#include "service/duplicate.h"
#include "util/base/error.h"

namespace quorvel::server::local::controller {

// The mount points that "/disks" lists; fails when the mount table cannot be read.
using MountReader = std::function<Expected<std::vector<std::string>>()>;

struct Deps {
  const datastore::Stores& stores;
  config::ConfigTable& config;
  config::Setup& setup;
  fileindex::CommonIndex& index;
  global::StartSignal& start;
  service::DuplicateHashing& hashing;  // the threads that hash for "/select_duplicate"
  MountReader mounts;                  // empty: the platform's mount table
  global::OcrFlags& ocr_flags;         // refreshed by "/get_ocr_info"
  fileindex::ImageTextFn recognize;    // "/ocr": one image's text through the recognition service
  SetupSharing sharing;                // LAN, peer-to-peer and cloud plug-ins of the setup routes
  feishu::core::Feishu* feishu = nullptr;         // cloud documents; needed by the "/feishu/" routes
  std::atomic<int>* local_api_port = nullptr;     // set once the local API has its port
  std::shared_ptr<P2pControl> p2p = nullptr;  // the "/p2p/..." routes; none: "p2p not inited"
  RemoteAccessDeps remote;             // the remote-access routes, the LAN switch and uploads
};

}  // namespace quorvel::server::local::controller
