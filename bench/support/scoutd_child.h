#pragma once
// The installed scoutd (QUORVEL_DIST/bin) started on fresh stores in a folder of the benchmark,
// as the user interface starts it; its local API port once it has written its port file.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "datastore/create_stores.h"
#include "platform/process.h"

namespace quorvel::bench {

class ScoutdChild {
 public:
  // before_start may fill the new stores (in folder/data) first; extra_args go on the command line.
  // Stores already in folder/data are kept as they are. bin: the installed programs' folder
  // (another build's, to compare with).
  explicit ScoutdChild(const std::filesystem::path& folder,
                       const std::function<void(const std::filesystem::path& data)>& before_start = {},
                       const std::vector<std::string>& extra_args = {}, const std::string& bin = QUORVEL_DIST "/bin") {
    if (auto made = datastore::CreateStores(folder / "data", bin); !made) throw std::runtime_error(made.error().text);
    if (before_start) before_start(folder / "data");
    std::error_code ignored;
    std::filesystem::remove(folder / "port", ignored);  // an earlier child's
    platform::ChildSpec spec;
    spec.argv = {bin + "/scoutd", "-app_port_file", folder / "port", "-app_log_path", folder / "log/scoutd",
                 "-app_data_path", folder / "data/files.sqlite", "-ppid", std::to_string(::getpid())};
    spec.argv.insert(spec.argv.end(), extra_args.begin(), extra_args.end());
    spec.out = spec.err = platform::StdStream::Null();
    auto child = platform::ChildProcess::Start(spec);
    if (!child) throw std::runtime_error(child.error().text);
    child_ = *child;
    for (int i = 0; i < 600 && port_ == 0; ++i) {
      std::ifstream in(folder / "port");
      if (!(in >> port_)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (port_ == 0) throw std::runtime_error("scoutd wrote no port file");
  }
  ~ScoutdChild() { child_->Kill(); }

  int Port() const { return port_; }
  int Pid() const { return child_->Pid(); }

 private:
  std::shared_ptr<platform::ChildProcess> child_;
  int port_ = 0;
};

}  // namespace quorvel::bench
