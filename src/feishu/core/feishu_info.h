#pragma once
// The cloud-documents state kept in memory: the stored settings and the user's tokens, which
// are never stored, shown or logged.
#include <cstdint>
#include <string>

#include "global/feishu_base_info.h"

namespace quorvel::feishu::core {

struct FeiShuInfo {
  global::FeiShuBaseInfo Base;
  std::string UserAccessToken;
  std::int64_t UserAccessTokenExpireTime = 0;  // Unix seconds
  std::string UserAccessRefeshToken;
  std::int64_t UserAccessRefeshTokenExpireTime = 0;  // Unix seconds
};

// What a login or a refresh gives.
struct UserTokens {
  std::string access_token;
  std::int64_t expires_in = 0;  // seconds
  std::string refresh_token;
  std::int64_t refresh_expires_in = 0;  // seconds
};

}  // namespace quorvel::feishu::core
