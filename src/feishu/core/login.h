#pragma once
// The one cloud-documents login state of the service: the settings the user entered (stored
// under "FeishuInfo"), the user's tokens after a login (memory only: a restart logs out), the
// refresh of an access token before it expires, and the OAuth "state" of the login under way.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "feishu/core/feishu_info.h"
#include "feishu/sdk/sdk.h"
#include "global/feishu_base_info.h"
#include "service/config/config.h"
#include "util/base/clock.h"
#include "util/base/error.h"

namespace quorvel::feishu::core {

// An access token is refreshed this long before it expires.
inline constexpr std::int64_t kRefreshMarginSeconds = 600;

class FeishuLogin {
 public:
  struct Deps {
    config::ConfigTable& config;
    const sdk::Client& client;  // for the refresh
    Clock& clock;
  };
  explicit FeishuLogin(Deps deps) : deps_(deps) {}

  // New settings log the user out: tokens cleared, stored with the login status false (the
  // login flag argument is not used).
  void SetFeishuBaseInfo(const std::string& app_id, const std::string& app_secret, const std::string& folder,
                         bool login_status);
  // Stores the download folder with the other settings as they are.
  void SetFeishuFolder(const std::string& folder);
  // Keeps the tokens of a login, their expiry times counted from now.
  void SetFeishuAuthInfo(const UserTokens& tokens);
  // The settings, with the login status: whether a user token can be had now (which may
  // refresh it).
  global::FeiShuBaseInfo GetFeishuBaseInfo();
  // The user's access token, refreshed when it expires within kRefreshMarginSeconds. Fails
  // with "请设置并登录飞书" without a login, and "请重新登录飞书" when the refresh token has
  // expired or the refresh fails (the tokens are then left as they were).
  Expected<std::string> GetFeishuUsertoken();

  // A fresh "state" for the login page, from a cryptographic source; replaces the one before.
  std::string NewLoginState();
  // Whether state is the one handed out, compared in constant time; a match uses it up.
  bool TakeLoginState(const std::string& state);

 private:
  void LoadLocked();  // the stored settings, on first use
  void StoreLocked();
  Expected<std::string> UserTokenLocked();

  Deps deps_;
  std::mutex mu_;  // guards the two members below, also across a refresh's network call
  std::optional<FeiShuInfo> info_;
  std::string login_state_;  // empty: no login under way
};

}  // namespace quorvel::feishu::core
