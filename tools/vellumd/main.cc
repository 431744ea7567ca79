// vellumd: the PDF text service. scoutd starts it with "--port", "--maxsize" and "--cmapurl"
// and posts {"path"} to POST "/extract" on 127.0.0.1.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/parent_death.h"
#include "platform/process.h"
#include "server.h"
#include "util/flags/flags.h"

int main(int argc, char** argv) {
  using namespace quorvel;
  // No parent id on the command line: the kernel tells when scoutd is gone.
  platform::EndWithParent();
  flags::FlagSet flags(argv[0]);
  const std::int64_t* port = flags.Int("port", 30002, "port to listen on (127.0.0.1)");
  const std::int64_t* max_size = flags.Int("maxsize", 1200000, "most bytes of text returned");
  flags.String("cmapurl", "", "folder of character maps (poppler brings its own)");
  const std::int64_t* time_limit = flags.Int("extract_time_limit", 60, "seconds one PDF's extraction may take");
  const std::int64_t* memory_limit = flags.Int("extract_memory_limit", 1024, "MiB of memory one PDF's extraction may use");
  flags.ParseOrExit(argc, argv);
  platform::IgnoreSigpipe();

  auto server = vellumd::PdfServer::Start(static_cast<int>(*port), static_cast<std::size_t>(*max_size < 0 ? 0 : *max_size),
                                         extract::isolate::BudgetOf(*time_limit, *memory_limit));
  if (!server) {
    std::fprintf(stderr, "vellumd: %s\n", server.error().text.c_str());
    return 1;
  }
  for (;;) ::pause();  // scoutd kills it, or its end ends this program
}
