/*
 * Finds out whether text recognition can run here and keeps the answer in two atomic flags.
 * InitOCRInfo gathers the host facts, DetectOcr turns them into a result, and the result is folded
 * into the flags.
 */
#include "global/ocr.h"

#include "global/messages.h"
#include "platform/os.h"
#include "platform/program_path.h"
#include "util/fs/file_tests.h"
#include "util/log/log.h"

namespace quorvel::global {
namespace {

constexpr std::string_view kThisSystem = "linux";
constexpr std::string_view kSupportedArch = "x86_64";

}  // namespace

OcrInfo DetectOcr(const OcrHost& host) {
  OcrInfo info;
  if (host.os_name != kThisSystem) return info;
  info.supported = host.arch == kSupportedArch;
  LOGD(msg::kSupportOcr, info.supported);
  const std::string path = host.program_folder + "/" + std::string(kOcrProgram);
  LOGD(msg::kExePath, path);
  // Tested whatever the architecture, so lib_found can be true while supported is false.
  if (fs::Exists(path)) {
    LOGD(msg::kHasOcrLibTrue);
    info.lib_found = true;
  }
  LOGD(msg::kHasOcrLib, info.lib_found);
  return info;
}

void OcrFlags::InitOCRInfo() {
  InitOCRInfo({platform::OsName(), platform::Arch(),
               program_folder_.empty() ? platform::ProgramFolder() : program_folder_});
}

void OcrFlags::InitOCRInfo(const OcrHost& host) {
  const OcrInfo info = DetectOcr(host);
  // Only true is ever stored, so a later run that finds less cannot clear a flag.
  if (info.supported) supported_.store(true);
  if (info.lib_found) lib_found_.store(true);
}

}  // namespace quorvel::global
