// Images per second through scoutd's "/ocr" stream (with the installed lensd, which scoutd starts)
// against tesseract called directly in this process on the same images, with the same language
// data and settings, in the same run. The images are copies of the committed English and Chinese
// ones (QUORVEL_OCR_IMAGES, default 30), each with its index row; lensd is started by a first
// batch of one image before anything is timed. The median of the rounds (QUORVEL_OCR_ROUNDS,
// default 3) is reported, and the ratio ours / tesseract.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <fmt/core.h>
#include <leptonica/allheaders.h>
#include <nlohmann/json.hpp>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "datastore/sqlite_store.h"
#include "support/measure/median.h"
#include "support/measure/env.h"
#include "support/measure/scratch_folder.h"
#include "support/progress_stream.h"
#include "support/scoutd_child.h"

namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

using quorvel::bench::Median;

// One "/ocr" batch; its seconds, from the connection to the last frame. Throws when an image
// failed.
double RecogniseThroughStream(int port, const std::vector<std::string>& images) {
  const auto start = Clock::now();
  nlohmann::json files = nlohmann::json::array();
  for (const auto& id : images) files.push_back({{"file_cati", "image"}, {"id", id}});
  const std::string last = quorvel::bench::StreamUntilComplete(port, "/ocr", nlohmann::json{{"source_files", files}}.dump());
  if (last.find("\"status\":-1") != std::string::npos) throw std::runtime_error(last);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// tesseract as lensd drives it: one engine, lines read back with their text.
class Direct {
 public:
  Direct() {
    setMsgSeverity(L_SEVERITY_NONE);
    if (api_.Init("/usr/share/tesseract-ocr/5/tessdata", "chi_sim+eng", tesseract::OEM_LSTM_ONLY) != 0)
      throw std::runtime_error("tesseract data missing");
    api_.SetVariable("debug_file", "/dev/null");
    api_.SetVariable("preserve_interword_spaces", "1");
  }
  ~Direct() { api_.End(); }

  double Recognise(const std::vector<std::string>& images) {
    const auto start = Clock::now();
    for (const auto& path : images) {
      Pix* pix = pixRead(path.c_str());
      if (!pix) throw std::runtime_error("cannot read " + path);
      api_.SetImage(pix);
      if (pixGetXRes(pix) <= 0) api_.SetSourceResolution(96);
      if (api_.Recognize(nullptr) != 0) throw std::runtime_error("recognition failed: " + path);
      std::unique_ptr<tesseract::ResultIterator> it(api_.GetIterator());
      if (it) {
        do {
          std::unique_ptr<char[]> line(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
        } while (it->Next(tesseract::RIL_TEXTLINE));
      }
      api_.Clear();
      pixDestroy(&pix);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

 private:
  tesseract::TessBaseAPI api_;
};

}  // namespace

int main() {
  const int count = static_cast<int>(quorvel::bench::FromEnv("QUORVEL_OCR_IMAGES", 30));
  const int rounds = static_cast<int>(quorvel::bench::FromEnv("QUORVEL_OCR_ROUNDS", 3));
  quorvel::bench::ScratchFolder scratch("bench_ocr");
  const stdfs::path dir = scratch.path();
  quorvel::bench::ScoutdChild scoutd(dir / "service");

  stdfs::create_directories(dir / "images");
  const char* const fixtures[] = {"harbour.png", "lighthouse-zh.png", "PHOTO.JPG"};
  std::vector<std::string> images;
  for (int i = 0; i < count; ++i) {
    const std::string name = fixtures[i % 3];
    const std::string copy = dir / "images" / (std::to_string(i) + "-" + name);
    stdfs::copy_file(QUORVEL_FIXTURES "/ocr/" + name, copy);
    images.push_back(copy);
  }
  {
    auto store = quorvel::datastore::SqliteStore::Open(dir / "service/data/image.sqlite",
                                                        quorvel::datastore::SetupForProgramFolder(QUORVEL_DIST "/bin"));
    if (!store) throw std::runtime_error(store.error().text);
    for (const auto& id : images)
      (*store)->CommonRun("insert into t_file(id, file_name, ext, content_status) values (?, 'x', 'png', 4)", {id});
  }
  RecogniseThroughStream(scoutd.Port(), {images.front()});  // starts lensd

  Direct direct;
  std::vector<double> ours, theirs;
  for (int r = 0; r < rounds; ++r) {
    theirs.push_back(direct.Recognise(images));
    ours.push_back(RecogniseThroughStream(scoutd.Port(), images));
  }
  const double n = static_cast<double>(images.size());
  fmt::print("text recognition of {} images (English and Chinese, one line each), median of {} rounds\n", count, rounds);
  fmt::print("  \"/ocr\" through lensd {:7.1f} images/s   tesseract directly {:7.1f} images/s   ratio ours/direct {:.2f}\n",
             n / Median(ours), n / Median(theirs), Median(theirs) / Median(ours));
  return 0;
}
