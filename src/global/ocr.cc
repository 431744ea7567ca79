#include "global/ocr.h"

#include <atomic>

#include "global/messages.h"
#include "platform/os.h"
#include "platform/program_path.h"
#include "util/fs/file_tests.h"
#include "util/log/log.h"

namespace quorvel::global {
namespace {

std::atomic<bool> ocr_supported{false};
std::atomic<bool> ocr_lib_found{false};

constexpr std::string_view kThisSystem = "linux";
constexpr std::string_view kSupportedArch = "x86_64";

}  // namespace

bool OcrSupported() { return ocr_supported.load(); }
bool OcrLibFound() { return ocr_lib_found.load(); }

OcrInfo DetectOcr(const OcrHost& host) {
  OcrInfo info;
  if (host.os_name != kThisSystem) return info;
  info.supported = host.arch == kSupportedArch;
  LOGD(msg::kSupportOcr, info.supported);
  const std::string path = host.program_folder + "/" + std::string(kOcrProgram);
  LOGD(msg::kExePath, path);
  if (fs::Exists(path)) {
    LOGD(msg::kHasOcrLibTrue);
    info.lib_found = true;
  }
  LOGD(msg::kHasOcrLib, info.lib_found);
  return info;
}

void InitOCRInfo() { InitOCRInfo({platform::OsName(), platform::Arch(), platform::ProgramFolder()}); }

void InitOCRInfo(const OcrHost& host) {
  const OcrInfo info = DetectOcr(host);
  if (info.supported) ocr_supported.store(true);
  if (info.lib_found) ocr_lib_found.store(true);
}

}  // namespace quorvel::global
