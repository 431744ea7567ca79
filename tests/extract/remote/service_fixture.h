#pragma once
// Test helpers for the service clients: a clock that moves only when slept on, and a scratch
// install folder whose gleand, vellumd and ocr/lensd are the fake service (or the real installed
// programs), with the control files the fake service reads.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "util/base/clock.h"
#include "support/scratch_dir.h"
#include "support/eventually.h"

namespace quorvel::testing {

// Time passes only through SleepFor (plus a real millisecond, so that children get to run).
class FakeClock final : public Clock {
 public:
  std::chrono::system_clock::time_point Now() const override {
    std::lock_guard lk(mu_);
    return now_;
  }
  void SleepFor(std::chrono::milliseconds d) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::lock_guard lk(mu_);
    now_ += d;
    slept_ += d;
  }
  std::chrono::milliseconds Slept() const {
    std::lock_guard lk(mu_);
    return slept_;
  }

 private:
  mutable std::mutex mu_;
  std::chrono::system_clock::time_point now_{std::chrono::seconds(1'000'000)};
  std::chrono::milliseconds slept_{0};
};

inline std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadText(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// <scratch>/bin holds the programs, <scratch>/config and <scratch>/log sit beside it.
class ScratchInstall {
 public:
  ScratchInstall() {
    std::filesystem::create_directories(Bin() + "/ocr");
    std::filesystem::create_directories(dir_ / "log");
  }
  std::string Bin() const { return dir_ / "bin"; }
  std::string OcrFolder() const { return Bin() + "/ocr"; }
  std::string Path(const std::string& name) const { return dir_ / name; }

  // Links every service name to program (the fake service, or a real one per name).
  void Link(const std::string& name, const std::string& program) const {
    std::filesystem::create_symlink(program, Bin() + "/" + name);
  }

 private:
  ScratchDir dir_;
};

// The control files of the fake service started in folder.
struct FakeControl {
  std::string folder;
  void Behaviour(const std::string& b) const { WriteText(folder + "/behaviour", b); }
  void Reply(const std::string& r) const { WriteText(folder + "/reply", r); }
  std::vector<std::string> Starts() const { return Lines(folder + "/starts"); }
  std::vector<std::string> Requests() const { return Lines(folder + "/requests"); }
};

// The first port of a service started by this test process: a range of its own, away from the
// services' usual ports, so that test processes running at the same time never race for one port
// (each test starts at most a few services, 20 ports apart is plenty).
inline int OwnFirstPort(int offset = 0) { return 42000 + static_cast<int>(::getpid() % 900) * 20 + offset; }

}  // namespace quorvel::testing
