#pragma once
// Starts watchd with the folders, extensions and interval of the setup's incremental settings
// while "index_type" is "customize", starts it again with new arguments when those settings
// change, and kills it when they are switched off. The running watchd is registered in the child
// registry under "watchd", so the parent watch kills it too. A watchd that ends by itself is
// reaped and not started again until the next relevant setup change.
//
// Locks: check_mu_ serialises CheckSetup and guards last_; child_mu_ guards child_ and
// stopped_ and is never held while waiting. Order: check_mu_ before child_mu_.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/process.h"
#include "search/fileindex/increment/watchd_args.h"
#include "service/config/config.h"
#include "service/config/setup.h"
#include "util/base/clock.h"

namespace quorvel::fileindex::increment {

class MonitorControl {
 public:
  struct Deps {
    config::Setup& setup;
    config::ConfigTable& config;  // the flush-interval setting
    std::string watchbox;         // holds watchd; its working folder and the records' folder
    Clock& clock;
  };

  explicit MonitorControl(Deps deps) : deps_(std::move(deps)) {}
  ~MonitorControl();
  MonitorControl(const MonitorControl&) = delete;
  MonitorControl& operator=(const MonitorControl&) = delete;

  // Acts on the current setup when its incremental settings differ from those acted on last.
  void CheckSetup();

  void MonitorStart(const MonitorArgs& args);
  void WatchboxReStart(const MonitorArgs& args);
  void WatchboxStop();

  // Kills watchd for good: the service is ending, nothing starts it again.
  void Shutdown();

  // Reaps a watchd that has ended by itself; true when there was one.
  bool ReapEnded();

  // The running watchd, null when none.
  std::shared_ptr<platform::ChildProcess> Child();

 private:
  // What CheckSetup compares: the lists sorted.
  struct Incremental {
    std::string index_type;
    std::int64_t interval = 0;
    std::vector<std::string> folders;
    std::vector<std::string> types;
    bool operator==(const Incremental&) const = default;
  };

  Deps deps_;
  std::mutex check_mu_;
  Incremental last_;  // the settings acted on last; empty at first
  std::mutex child_mu_;
  std::shared_ptr<platform::ChildProcess> child_;
  bool stopped_ = false;
};

}  // namespace quorvel::fileindex::increment
