/*
 * Keeps the settings and tokens behind one mutex, and hands out an access token, refreshing it
 * when it is about to expire. Public methods take the lock, and the ones ending in Locked expect
 * it to be held. Settings are read from the configuration once, on first use, and written back
 * after each change; tokens never reach the configuration.
 */
#include "feishu/core/login.h"

#include "feishu/core/auth.h"
#include "feishu/core/messages.h"
#include "service/config/keys.h"
#include "util/base/unix_time.h"
#include "util/common/rand_string.h"
#include "util/common/secret_equal.h"
#include "util/fields/json.h"
#include "util/log/log.h"

namespace quorvel::feishu::core {
namespace {

// About 190 bits from the 62-letter alphabet.
constexpr std::size_t kLoginStateLength = 32;

}  // namespace

void FeishuLogin::LoadLocked() {
  // Once loaded, the copy in memory is the one that counts; a later change made directly in the
  // configuration is not seen.
  if (info_) return;
  LOGD(msg::kInitInfo);
  FeiShuInfo info;
  info.Base = fields::ParseJson<global::FeiShuBaseInfo>(
      deps_.config.GetConfig(config::kFeishuInfo, config::kFeishuInfoDefault));
  info_ = std::move(info);
  LOGD(msg::kInitInfo, info_->Base.AppId, info_->Base.FeiShuLocalFolder);
}

void FeishuLogin::StoreLocked() {
  // Only Base is written, which keeps the tokens out of storage.
  deps_.config.SetConfig(config::kFeishuInfo, fields::DumpJson(fields::ToJson(info_->Base)));
}

void FeishuLogin::SetFeishuBaseInfo(const std::string& app_id, const std::string& app_secret,
                                    const std::string& folder, bool /*login_status*/) {
  std::lock_guard lock(mu_);
  LoadLocked();
  LOGD(msg::kSetBaseInfo);
  // Replacing the whole struct drops the old tokens together with the settings they were issued
  // under.
  info_ = FeiShuInfo{};
  info_->Base = {app_id, app_secret, folder, false};
  StoreLocked();
}

void FeishuLogin::SetFeishuFolder(const std::string& folder) {
  std::lock_guard lock(mu_);
  LoadLocked();
  info_->Base.FeiShuLocalFolder = folder;
  StoreLocked();
}

void FeishuLogin::SetFeishuAuthInfo(const UserTokens& tokens) {
  std::lock_guard lock(mu_);
  LoadLocked();
  LOGD(msg::kSetAuthInfo);
  const std::int64_t now = UnixSeconds(deps_.clock.Now());
  info_->UserAccessToken = tokens.access_token;
  info_->UserAccessTokenExpireTime = now + tokens.expires_in;
  info_->UserAccessRefeshToken = tokens.refresh_token;
  info_->UserAccessRefeshTokenExpireTime = now + tokens.refresh_expires_in;
}

global::FeiShuBaseInfo FeishuLogin::GetFeishuBaseInfo() {
  std::lock_guard lock(mu_);
  LoadLocked();
  // Calls the Locked form because mu_ is not recursive and is already held. The flag is worked out
  // anew at each call, whatever was stored, and this can wait on a network refresh.
  info_->Base.FeiLoginStatus = UserTokenLocked().has_value();
  return info_->Base;
}

Expected<std::string> FeishuLogin::GetFeishuUsertoken() {
  std::lock_guard lock(mu_);
  return UserTokenLocked();
}

Expected<std::string> FeishuLogin::UserTokenLocked() {
  LOGD(msg::kGetToken0);
  LoadLocked();
  LOGD(msg::kGetToken1);
  FeiShuInfo& info = *info_;
  if (info.UserAccessToken.empty()) return Fail(msg::kPleaseSetAndLogin);
  LOGD(msg::kGetToken2);
  const std::int64_t now = UnixSeconds(deps_.clock.Now());
  // With an expiry time of 10000, the token is returned as it is up to 9399 and refreshed from
  // 9400 on. A token that lives 600 seconds or less is refreshed at each call.
  if (now + kRefreshMarginSeconds < info.UserAccessTokenExpireTime) return info.UserAccessToken;
  if (now >= info.UserAccessRefeshTokenExpireTime) return Fail(msg::kPleaseLoginAgain);
  const Expected<UserTokens> fresh = CommonRefreshUserAccessToken(deps_.client, info.UserAccessRefeshToken);
  // Network errors end here too. The old tokens stay in place, so the next call tries the refresh
  // again.
  if (!fresh) {
    LOGE(msg::kRefreshFailed, fresh.error());
    return Fail(msg::kPleaseLoginAgain);
  }
  // The clock is read again because the request took time; the new lifetimes count from the reply.
  const std::int64_t after = UnixSeconds(deps_.clock.Now());
  info.UserAccessToken = fresh->access_token;
  info.UserAccessTokenExpireTime = after + fresh->expires_in;
  info.UserAccessRefeshToken = fresh->refresh_token;
  info.UserAccessRefeshTokenExpireTime = after + fresh->refresh_expires_in;
  return info.UserAccessToken;
}

std::string FeishuLogin::NewLoginState() {
  std::string state = common::RandString(kLoginStateLength);
  std::lock_guard lock(mu_);
  login_state_ = state;
  return state;
}

bool FeishuLogin::TakeLoginState(const std::string& state) {
  std::lock_guard lock(mu_);
  // The empty test comes first, so that an empty state cannot match when no login is under way. A
  // wrong state leaves the pending one usable.
  if (login_state_.empty() || !common::SecretEquals(state, login_state_)) return false;
  login_state_.clear();
  return true;
}

}  // namespace quorvel::feishu::core
