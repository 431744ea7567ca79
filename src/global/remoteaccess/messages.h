#pragma once
// Texts of the list of remote machines: refusals shown to the user, log labels.
namespace quorvel::remoteaccess::msg {

inline constexpr const char* kIpEmpty = "ip不能为空";
inline constexpr const char* kUsernameEmpty = "用户名不能为空";
inline constexpr const char* kPasswordEmpty = "密码不能为空";
inline constexpr const char* kIpInvalid = "ip格式不正确";
inline constexpr const char* kIpExists = "ip已存在";

inline constexpr const char* kPingUrl = "remote ping:";
inline constexpr const char* kPingUpload = "remote ping success, upload:";

}  // namespace quorvel::remoteaccess::msg
