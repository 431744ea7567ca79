/*
 * Builds the login page address and turns the platform's replies into UserTokens. Both exchanges
 * make one client call, pass on its error unchanged, and then check the reply itself for a
 * refusal. Lifetimes are handed on as durations; the caller turns them into expiry times.
 */
#include "feishu/core/auth.h"

#include <fmt/printf.h>

#include "feishu/core/messages.h"
#include "feishu/sdk/messages.h"

namespace quorvel::feishu::core {

std::string GetAuthUrl(const std::string& passport_base, const std::string& app_id, const std::string& callback,
                       const std::string& state) {
  // Escaping keeps a "&" or "=" inside a value, such as a callback with its own query, from
  // splitting the parameters. The base is joined as given, so it should have no trailing slash.
  return passport_base + "/suite/passport/oauth/authorize?client_id=" + sdk::Escape(app_id) +
         "&response_type=code&redirect_uri=" + sdk::Escape(callback) + "&state=" + sdk::Escape(state);
}

Expected<UserTokens> CommonAuthUser(const sdk::Client& client, const std::string& app_id,
                                    const std::string& app_secret, const std::string& code,
                                    const std::string& redirect_uri) {
  const auto reply = client.CommonGetUserAccessToken(app_id, app_secret, code, redirect_uri);
  if (!reply) return tl::unexpected(reply.error());
  if (!reply->Error.empty())
    return Fail(fmt::sprintf(msg::kGetUserAccessTokenFailed, reply->Error, reply->ErrorDescription));
  return UserTokens{reply->AccessToken, reply->ExpiresIn, reply->RefreshToken, reply->RefreshExpiresIn};
}

Expected<UserTokens> CommonRefreshUserAccessToken(const sdk::Client& client, const std::string& refresh_token) {
  const auto reply = client.CommonRefreshUserAccessToken(refresh_token);
  if (!reply) return tl::unexpected(reply.error());
  // Without this check a caller would replace its working tokens with empty ones.
  if (reply->AccessToken.empty()) return Fail(sdk::msg::kRefreshRefused);
  return UserTokens{reply->AccessToken, reply->ExpiresIn, reply->RefreshToken, reply->RefreshExpiresIn};
}

}  // namespace quorvel::feishu::core
