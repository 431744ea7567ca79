#pragma once
// Log texts and error texts of the configuration package.
namespace quorvel::config::msg {

inline constexpr const char* kNotifyObserver = "NotifyObserver  config changed";
inline constexpr const char* kStoresNotOpen = "the category stores are not open";

}  // namespace quorvel::config::msg
