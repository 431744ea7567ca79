#pragma once
// The cloud-documents settings that are stored (configuration key "FeishuInfo") and carried in
// the setup record. The app secret is a secret: never log it.
#include <string>
#include <tuple>

#include "util/fields/field.h"

namespace quorvel::global {

struct FeiShuBaseInfo {
  std::string AppId;
  std::string AppSecret;
  std::string FeiShuLocalFolder;  // where downloaded documents are put
  bool FeiLoginStatus = false;

  static constexpr auto Fields() {
    using fields::Make;
    return std::tuple{Make("AppId", "app_id", &FeiShuBaseInfo::AppId),
                      Make("AppSecret", "app_secret", &FeiShuBaseInfo::AppSecret),
                      Make("FeiShuLocalFolder", "feishu_local_folder", &FeiShuBaseInfo::FeiShuLocalFolder),
                      Make("FeiLoginStatus", "feishu_login_status", &FeiShuBaseInfo::FeiLoginStatus)};
  }
};

}  // namespace quorvel::global
