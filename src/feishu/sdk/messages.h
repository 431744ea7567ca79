/*
 * Defines the fixed parts of the client's error texts.
 */
#pragma once
// Texts of the cloud-documents platform client.
namespace quorvel::feishu::sdk::msg {

// Brings its own colon and spaces, as it directly follows the request's name.
inline constexpr const char* kHttpStatus = ": HTTP status ";
inline constexpr const char* kReplyTooLarge = "reply too large";
inline constexpr const char* kBaseUrlRefused = "feishu base url not allowed: ";
inline constexpr const char* kCurlInit = "curl_easy_init failed";
inline constexpr const char* kRefreshRefused = "refresh user access token refused";

}  // namespace quorvel::feishu::sdk::msg
