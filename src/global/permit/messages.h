#pragma once
// Texts of the LAN permits and approved addresses: refusals shown to the user, log labels.
namespace quorvel::permit::msg {

inline constexpr const char* kUsernameEmpty = "用户名不能为空";
inline constexpr const char* kPasswordEmpty = "密码不能为空";
inline constexpr const char* kNameEmpty = "名称不能为空";
inline constexpr const char* kFolderEmpty = "文件夹范围不能为空";
inline constexpr const char* kNoRight = "至少选择一项权限";
inline constexpr const char* kFolderExists = "用户文件夹范围已存在";
inline constexpr const char* kUploadFolderSet = "用于上传的文件夹已经设置";
// "名称" + name + "已经被使用"
inline constexpr const char* kNameUsedPrefix = "名称";
inline constexpr const char* kNameUsedSuffix = "已经被使用";
inline constexpr const char* kIpInvalid = "ip格式不正确";
inline constexpr const char* kIpExists = "ip已经存在";

inline constexpr const char* kAddAllPermit = "AddAllPermit:";
inline constexpr const char* kUserExist = "userexist:";
inline constexpr const char* kGetPermitInfo = "GetPermitInfo";
inline constexpr const char* kIsPermitAccess = "IsPermitAccess:";

}  // namespace quorvel::permit::msg
