#pragma once
// Log and console texts of the firewall set-up and of the service's hand-off to it.
namespace quorvel::sys::msg {

// The hand-off, in the order it logs them.
inline constexpr const char* kHandOffStep1 = "CheckRequiredPermissionByAdminCmd:1";
inline constexpr const char* kHandOffStep2 = "CheckRequiredPermissionByAdminCmd:2";
inline constexpr const char* kHandOffStep3 = "CheckRequiredPermissionByAdminCmd:3";
inline constexpr const char* kHandOffStep4 = "CheckRequiredPermissionByAdminCmd:4";
inline constexpr const char* kAlreadyInit = "already init appPath:";
inline constexpr const char* kAppLogPath = "appLogPath:";
inline constexpr const char* kAppPath = "appPath:";
inline constexpr const char* kAppConfigPath = "appConfigPath:";
inline constexpr const char* kExePath = "exepath:";
inline constexpr const char* kRemoteServPort = "serverinfo.RemoteServPort:";
inline constexpr const char* kExeInfo = "exeinfo:";

// The set-up program.
inline constexpr const char* kFirewallRemote = "firewall remote:";
inline constexpr const char* kFirewallP2p = "firewall p2p:";
inline constexpr const char* kNoError = "<nil>";
inline constexpr const char* kWriteFail = "write fail";
inline constexpr const char* kWriteFailLog = "write fail:";

}  // namespace quorvel::sys::msg
