/*
 * Keeps at most one instance of a program, with starts, kills and lookups serialised by one mutex.
 * The generation handed out with each endpoint lets a later failure report be matched to the
 * instance it concerns.
 */
#include "extract/remote/client/supervisor.h"

#include <utility>

#include "extract/remote/client/messages.h"
#include "platform/children.h"
#include "util/log/log.h"

namespace quorvel::extract::remote::client {

Expected<std::shared_ptr<platform::ChildProcess>> StartRegistered(const std::string& role,
                                                                  const platform::ChildSpec& spec) {
  auto child = platform::ChildProcess::Start(spec);
  if (child) platform::SetChild(role, *child);
  return child;
}

void KillRegistered(const std::string& role, const std::shared_ptr<platform::ChildProcess>& child) {
  if (!child) return;
  child->Kill();
  // A newer child may have been registered under the role since; its entry must stay.
  if (platform::GetChild(role) == child) platform::SetChild(role, nullptr);
}

Supervisor::Supervisor(std::string role, StartFn start) : role_(std::move(role)), start_(std::move(start)) {}

Supervisor::~Supervisor() { Kill(); }

Expected<Endpoint> Supervisor::Ensure() {
  std::lock_guard lk(mu_);
  // running_ means started and not yet killed here. A program that died by itself still counts
  // until a failed request leads to RestartAfter.
  if (running_) return Endpoint{running_->port, generation_};
  return StartLocked();
}

void Supervisor::RestartAfter(std::uint64_t generation) {
  std::lock_guard lk(mu_);
  // If two requests fail on generation 4, the first restarts the program as 5 and the second
  // returns here. After a failed restart the number is still 4, but running_ is empty.
  if (generation != generation_ || !running_) return;  // already restarted (or stopped) since
  LOGD(msg::kRestart, role_);
  KillLocked();
  (void)StartLocked();
}

void Supervisor::Kill() {
  std::lock_guard lk(mu_);
  KillLocked();
}

std::optional<Endpoint> Supervisor::Current() {
  std::lock_guard lk(mu_);
  if (!running_) return std::nullopt;
  return Endpoint{running_->port, generation_};
}

Expected<Endpoint> Supervisor::StartLocked() {
  // Runs with mu_ held, so start_ must not call back into this Supervisor or it would deadlock.
  auto started = start_();
  if (!started) {
    LOGE(msg::kStartFailed, role_, " ", started.error());
    return tl::unexpected(started.error());
  }
  running_ = std::move(*started);
  ++generation_;
  return Endpoint{running_->port, generation_};
}

void Supervisor::KillLocked() {
  if (!running_) return;
  KillRegistered(role_, running_->child);
  running_.reset();  // releases the port reservation after the child is gone
}

}  // namespace quorvel::extract::remote::client
