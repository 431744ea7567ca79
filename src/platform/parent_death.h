#pragma once
// Programs that are started without a parent process id on their command line end with the
// process that started them, whatever ends it (a crash, SIGKILL), through Linux's parent-death
// signal.
//
// The kernel sends that signal when the *thread* that started the program ends, even while the
// rest of its process runs on. The signal chosen here is therefore one of its own (SIGUSR1,
// never SIGTERM, which keeps its usual meaning), and its handler ends the program only when the
// parent process has really gone, which the kernel shows by handing the program to another parent.
#include <csignal>

namespace quorvel::platform {

// The signal the kernel sends when the starting thread ends.
inline constexpr int kParentDeathSignal = SIGUSR1;

// Call first thing in main, before any other thread starts. Ends the program (exit status 0)
// when its parent process ends from then on, and at once when the parent has already changed
// during the call. A parent that ended before main ran cannot be told from the program's true
// starter and is not caught.
void EndWithParent();

}  // namespace quorvel::platform
