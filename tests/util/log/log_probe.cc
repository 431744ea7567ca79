// Child process of the logger tests: logs once before InitLog, then once after it with a copy
// on standard output.
#include <unistd.h>

#include "support/scratch_dir.h"
#include "util/log/log.h"

int main() {
  LOGE("early failure");
  const quorvel::testing::ScratchDir dir;
  if (::chdir(dir.path().c_str()) != 0) return 1;
  quorvel::log::InitLog("app", true, true);
  LOGD("after init");
  return 0;
}
