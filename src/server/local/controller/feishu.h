#pragma once
// The cloud-documents routes: "/feishu/init" saves the application settings and hands out the
// login address, "/feishu/auth" is where the platform's login page sends the browser back,
// "/feishu/info" tells the settings and whether the user is logged in, "/feishu/search" searches
// the cloud and tells for each hit whether a local copy exists and is indexed, and
// "/feishu/download" fetches documents into the local folder with progress. Replies carry the
// full envelope with "total" "0" (the search: its hits); the app secret is shown masked.
#include <string>

#include "feishu/core/login.h"
#include "server/local/controller/deps.h"
#include "server/local/controller/exchange.h"
#include "server/local/controller/progress_stream.h"
#include "server/local/controller/setup_sharing.h"

namespace quorvel::server::local::controller {

// Body: FeiShuBaseInfo. A folder that is empty or not absolute: data null and "请选择文件夹",
// nothing saved. Else the settings are saved (the user is logged out; a masked secret keeps the
// stored one) and the reply is {"feishu_base_info", "callback_url", "auth_url"}, the login
// address carrying a new "state".
Reply FeiShuInit(const Deps& deps, const Request& request);

// Query "code" and "state". A state other than the one "/feishu/init" handed out is refused
// before the platform is asked; else the code is exchanged for the user's tokens.
Reply FeiShuAuth(const Deps& deps, const Request& request);

// The settings with the login status of now.
Reply FeiShuInfo(const Deps& deps, const Request& request);

// Body: FeiShuSearchReq. At most four pages of 50 hits, their metadata, and per distinct
// document what can be done with it here.
Reply FeiShuSearch(const Deps& deps, const Request& request);

// Request: FeiShuDownloadReq. One document after another; a frame before each and after each
// download; then "complete". Not logged in (or no usable folder): one "fail" frame.
void FeiShuDownload(const Deps& deps, ProgressStream& stream);

// The setup routes' view of cloud documents: the live login state (validation's app id, the
// "feishu_base_info" shown with the setup) and the download folder a saved setup stores.
class FeishuCloudSettings final : public CloudSettings {
 public:
  explicit FeishuCloudSettings(feishu::core::FeishuLogin& login) : login_(login) {}
  global::FeiShuBaseInfo GetFeishuBaseInfo() override;
  void SetFeishuFolder(const std::string& folder) override;

 private:
  feishu::core::FeishuLogin& login_;
};

}  // namespace quorvel::server::local::controller
