// Child process of the logger tests: logs once before InitLog, then once after it with a copy
// on standard output. With arguments <working folder> <prefix> it logs from that working folder
// to that prefix; without, from a scratch folder to "app".
#include <unistd.h>

#include <optional>
#include <string>

#include "support/scratch_dir.h"
#include "util/log/log.h"

int main(int argc, char** argv) {
  LOGE("early failure");
  std::optional<quorvel::testing::ScratchDir> scratch;
  std::string work, prefix = "app";
  if (argc == 3) {
    work = argv[1];
    prefix = argv[2];
  } else {
    work = scratch.emplace().path();
  }
  if (::chdir(work.c_str()) != 0) return 1;
  quorvel::log::InitLog(prefix, true, true);
  LOGD("after init");
  LOGE("an error after init");
  return 0;
}
