#pragma once
// Log texts and error texts of the configuration package.
namespace quorvel::config::msg {

inline constexpr const char* kNotifyObserver = "NotifyObserver  config changed";

}  // namespace quorvel::config::msg
