#pragma once
// Text recognition of one image file with tesseract: one piece per text line.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "extract/remote/ocr/ocr_bean.h"
#include "util/base/error.h"

namespace tesseract {
class TessBaseAPI;
}

namespace quorvel::lensd {

// Where tesseract's language data lives on this system.
inline constexpr const char* kSystemTessdata = "/usr/share/tesseract-ocr/5/tessdata";
inline constexpr const char* kLanguages = "chi_sim+eng";
// Larger images are refused before they are decoded.
inline constexpr long long kMaxPixels = 100LL * 1000 * 1000;
// Larger files are refused before they are read; an uncompressed image of kMaxPixels fits.
inline constexpr std::size_t kMaxFileBytes = std::size_t{512} << 20;

class Recognizer {
 public:
  ~Recognizer();
  static Expected<std::unique_ptr<Recognizer>> Load(const std::string& tessdata, const std::string& languages);

  // The image's result: status 0 with its pieces, or status 1 when it cannot be read, is no
  // regular file (a FIFO or device fails at once) or is too large.
  extract::remote::ocr::OcrImageResult Recognize(const std::string& path);

 private:
  Recognizer();
  std::mutex mu_;  // one image at a time: the engine is not shared between threads
  std::unique_ptr<tesseract::TessBaseAPI> api_;
};

}  // namespace quorvel::lensd
