#include "platform/parent_death.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace quorvel::platform {
namespace {

volatile pid_t starter = 0;  // written once before the handler is installed

void OnParentDeath(int) {
  // Only a thread of the starter ended when the starter is still the parent.
  if (::getppid() != starter) ::_exit(0);
}

}  // namespace

void EndWithParent() {
  starter = ::getppid();
  struct sigaction sa {};
  sa.sa_handler = OnParentDeath;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  ::sigaction(kParentDeathSignal, &sa, nullptr);
  ::prctl(PR_SET_PDEATHSIG, kParentDeathSignal);
  // The starter may have ended between the first look and the prctl: the signal never comes then.
  if (::getppid() != starter) ::_exit(0);
}

}  // namespace quorvel::platform
