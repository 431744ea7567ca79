// Child process of the logger tests: logs once before InitLog, then once after it with a copy
// on standard output.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "util/log/log.h"

int main() {
  LOGE("early failure");
  char dir[] = "/tmp/quorvel-log-probe-XXXXXX";
  if (!::mkdtemp(dir) || ::chdir(dir) != 0) return 1;
  quorvel::log::InitLog("app", true, true);
  LOGD("after init");
  std::filesystem::remove_all(dir);
  return 0;
}
