// signal-server: the signalling relay that scoutd's peer-to-peer access dials at
// ws://<addr>:<port>/rtc ("-app_server http://<addr>:<port>").
#include <unistd.h>

#include <cstdio>

#include "platform/process.h"
#include "relay.h"
#include "util/flags/flags.h"

int main(int argc, char** argv) {
  using namespace quorvel;
  flags::FlagSet flags(argv[0]);
  const std::int64_t* port = flags.Int("port", 8080, "port to listen on");
  const std::string* addr = flags.String("addr", "127.0.0.1", "address to listen on");
  flags.ParseOrExit(argc, argv);
  platform::IgnoreSigpipe();
  auto relay = signal_server::SignalRelay::Start(*addr, static_cast<int>(*port));
  if (!relay) {
    std::fprintf(stderr, "signal-server: %s\n", relay.error().text.c_str());
    return 1;
  }
  // Prints the bound port, not the option: with --port=0 the kernel has chosen it.
  std::printf("signal-server listening on %s:%d\n", addr->c_str(), (*relay)->Port());
  // Piped output is buffered in full, and a process that never exits would leave the line unseen.
  std::fflush(stdout);
  // Returning would destroy the relay; pause() comes back after a handled signal, hence the loop.
  for (;;) ::pause();
}
