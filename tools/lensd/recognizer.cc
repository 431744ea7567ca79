#include "recognizer.h"

#include <cstdint>
#include <vector>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "extract/util/file_bytes.h"

namespace quorvel::lensd {
namespace {

struct PixDeleter {
  void operator()(Pix* p) const { pixDestroy(&p); }
};

std::string TrimLineEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

// The image's size from its header alone; false when the bytes are no image leptonica knows.
bool ImageSize(const std::vector<std::uint8_t>& bytes, long long& pixels) {
  l_int32 format = 0, w = 0, h = 0, bps = 0, spp = 0, iscmap = 0;
  if (pixReadHeaderMem(bytes.data(), bytes.size(), &format, &w, &h, &bps, &spp, &iscmap) != 0) return false;
  pixels = static_cast<long long>(w) * h;
  return w > 0 && h > 0;
}

}  // namespace

Recognizer::Recognizer() : api_(std::make_unique<tesseract::TessBaseAPI>()) {}

Recognizer::~Recognizer() {
  if (api_) api_->End();
}

Expected<std::unique_ptr<Recognizer>> Recognizer::Load(const std::string& tessdata, const std::string& languages) {
  setMsgSeverity(L_SEVERITY_NONE);  // a path that is no image is answered, not printed
  std::unique_ptr<Recognizer> r(new Recognizer);
  if (r->api_->Init(tessdata.c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0)
    return Fail("cannot load the recognition data " + languages + " from " + tessdata);
  r->api_->SetVariable("debug_file", "/dev/null");
  // Keeps Chinese text together instead of a blank between every two characters.
  r->api_->SetVariable("preserve_interword_spaces", "1");
  return r;
}

extract::remote::ocr::OcrImageResult Recognizer::Recognize(const std::string& path) {
  extract::remote::ocr::OcrImageResult result;
  result.filename = path;
  // Read through one descriptor that was checked to be a regular file: a FIFO or a device named
  // here fails at once instead of holding this worker.
  const auto bytes = extract::ReadFileBytes(path, kMaxFileBytes);
  long long pixels = 0;
  if (!bytes || bytes->empty() || !ImageSize(*bytes, pixels) || pixels > kMaxPixels) {
    result.status = 1;
    return result;
  }
  std::unique_ptr<Pix, PixDeleter> pix(pixReadMem(bytes->data(), bytes->size()));
  if (!pix) {
    result.status = 1;
    return result;
  }

  std::lock_guard lk(mu_);
  api_->SetImage(pix.get());
  if (pixGetXRes(pix.get()) <= 0) api_->SetSourceResolution(96);
  if (api_->Recognize(nullptr) != 0) {
    result.status = 1;
    api_->Clear();
    return result;
  }
  std::unique_ptr<tesseract::ResultIterator> it(api_->GetIterator());
  constexpr auto level = tesseract::RIL_TEXTLINE;
  if (it) {
    do {
      std::unique_ptr<char[]> text(it->GetUTF8Text(level));
      if (!text) continue;
      extract::remote::ocr::OcrPiece piece;
      piece.text = TrimLineEnd(text.get());
      if (piece.text.empty()) continue;
      piece.confidence = it->Confidence(level) / 100.0;
      int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      it->BoundingBox(level, &x1, &y1, &x2, &y2);
      piece.text_box_position = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
      result.data.push_back(std::move(piece));
    } while (it->Next(level));
  }
  api_->Clear();
  return result;
}

}  // namespace quorvel::lensd
