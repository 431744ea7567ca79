#pragma once
// The login with the platform: the address of its login page, and the exchange of a login code
// or a refresh token for the user's tokens.
#include <string>

#include "feishu/core/feishu_info.h"
#include "feishu/sdk/sdk.h"
#include "util/base/error.h"

namespace quorvel::feishu::core {

// passport_base + "/suite/passport/oauth/authorize?client_id=" + app id + "&response_type=code
// &redirect_uri=" + callback + "&state=" + state, each value URL-encoded.
std::string GetAuthUrl(const std::string& passport_base, const std::string& app_id, const std::string& callback,
                       const std::string& state);

// The tokens for a login code; a code the platform refuses fails with "get user access token
// failed, code: <error>, message: <description>".
Expected<UserTokens> CommonAuthUser(const sdk::Client& client, const std::string& app_id,
                                    const std::string& app_secret, const std::string& code,
                                    const std::string& redirect_uri);

// New tokens for a refresh token; a refusal (an error status, or a reply without an access
// token) is a failure, never empty tokens.
Expected<UserTokens> CommonRefreshUserAccessToken(const sdk::Client& client, const std::string& refresh_token);

}  // namespace quorvel::feishu::core
