#pragma once
// What is known about the text recognition service "ocr/lensd" beside the program.
#include <array>
#include <atomic>
#include <string>
#include <string_view>
#include <utility>

namespace quorvel::global {

// The image extensions that text recognition accepts, in this order.
inline constexpr std::array<std::string_view, 19> OcrTypes = {
    "gif", "jpeg", "jpg", "jpe", "jp2", "png", "tif", "tiff", "bmp", "dib",
    "webp", "pbm", "pgm", "ppm", "pxm", "pnm", "exr", "hdr", "pic"};

// The service's program, relative to the program's folder.
inline constexpr std::string_view kOcrProgram = "ocr/lensd";

// The host facts the flags are made from.
struct OcrHost {
  std::string os_name;         // as platform::OsName gives it
  std::string arch;            // the kernel's machine architecture
  std::string program_folder;  // where the service's program is looked for
};

struct OcrInfo {
  bool supported = false;  // the host can run text recognition
  bool lib_found = false;  // the service's program is installed
};

// The flags for a host, logging what it finds. A host of another system gives neither flag.
OcrInfo DetectOcr(const OcrHost& host);

// The service's OCR flags: they start false and, once set, stay set (a request may find the
// program installed after start-up). One per service, owned by its composition root; each flag
// is touched only atomically.
class OcrFlags {
 public:
  // Looks for the service's program beside the running program.
  OcrFlags() = default;
  // Looks for it in program_folder (the service's, which tests lay out themselves).
  explicit OcrFlags(std::string program_folder) : program_folder_(std::move(program_folder)) {}

  // Sets the flags that DetectOcr gives for the running host (never clears one).
  void InitOCRInfo();
  // The same for the given host.
  void InitOCRInfo(const OcrHost& host);

  bool OcrSupported() const { return supported_.load(); }
  bool OcrLibFound() const { return lib_found_.load(); }

 private:
  const std::string program_folder_;  // empty: the running program's
  std::atomic<bool> supported_{false};
  std::atomic<bool> lib_found_{false};
};

}  // namespace quorvel::global
