// "/preview_image" thumbnails per second of 4000 x 3000 JPEG photographs (noise, so that the
// decoder has real work) through scoutd over HTTP, against `vipsthumbnail` making 120-pixel-wide
// PNGs of the same files in one run of its own, in the same run. QUORVEL_PREVIEW_FILES sets the
// number of files (default 20). Reports thumbnails per second of each and the ratio ours / tool.
#include <vips/vips.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>
#include <fmt/core.h>

#include "support/measure/env.h"
#include "support/measure/scratch_folder.h"
#include "support/measure/tool_launcher.h"
#include "support/scoutd_child.h"

namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

void MakePhoto(const std::string& path) {
  VipsImage* noise = nullptr;
  VipsImage* colour = nullptr;
  // One band of noise. With a mean of 128 and a sigma of 40, the range 0 to 255 reaches about 3.2
  // sigma to each side, so few values are clipped.
  vips_gaussnoise(&noise, 4000, 3000, "mean", 128.0, "sigma", 40.0, nullptr);
  // Two constant bands, 0 here and 64 below, bring the image to the three bands of a colour JPEG.
  vips_bandjoin_const1(noise, &colour, 0.0, nullptr);
  VipsImage* three = nullptr;
  vips_bandjoin_const1(colour, &three, 64.0, nullptr);
  // libvips evaluates lazily: the noise is computed while this call pulls the pixels through the
  // chain, so the images are released only afterwards.
  vips_jpegsave(three, path.c_str(), "Q", 85, nullptr);
  g_object_unref(three);
  g_object_unref(colour);
  g_object_unref(noise);
}

bool Preview(Poco::Net::HTTPClientSession& session, const std::string& path) {
  std::string encoded;
  // These characters have a meaning in a query string and must be escaped in the path: "a&b.jpg"
  // becomes "a%26b.jpg".
  Poco::URI::encode(path, "&=+?#", encoded);
  Poco::Net::HTTPRequest request("GET", "/preview_image?filename=" + encoded, Poco::Net::HTTPMessage::HTTP_1_1);
  session.sendRequest(request);
  Poco::Net::HTTPResponse response;
  std::string body;
  // The body is read to its end before the status is judged, so the time of a thumbnail includes
  // its whole transfer.
  Poco::StreamCopier::copyToString(session.receiveResponse(response), body);
  return response.getStatus() == 200 && response.getContentType() == "image/png";
}

}  // namespace

int main(int, char** argv) {
  quorvel::bench::TheLauncher().Start();
  if (VIPS_INIT(argv[0]) != 0) return 1;
  const int files = static_cast<int>(quorvel::bench::FromEnv("QUORVEL_PREVIEW_FILES", 20));
  quorvel::bench::ScratchFolder scratch("bench_preview");
  const stdfs::path dir = scratch.path();
  stdfs::create_directories(dir / "photos");
  std::vector<std::string> photos;
  for (int i = 0; i < files; ++i) {
    photos.push_back(dir / ("photos/p" + std::to_string(i) + ".jpg"));
    MakePhoto(photos.back());
  }
  quorvel::bench::ScoutdChild scoutd(dir / "service");

  Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(scoutd.Port()));
  session.setTimeout(Poco::Timespan(120, 0));
  Preview(session, photos.front());  // warm-up
  // The requests go out one after another on one session, so the rate is that of a single client.
  auto start = Clock::now();
  for (const std::string& p : photos)
    if (!Preview(session, p)) throw std::runtime_error("preview failed: " + p);
  const double ours = std::chrono::duration<double>(Clock::now() - start).count();

  // vipsthumbnail replaces %s with the input's name without its extension, giving p0-thumb.png for
  // p0.jpg. The size is a box to fit into, so 4000x3000 becomes 120x90.
  std::vector<std::string> tool = {"vipsthumbnail", "--size", "120", "-o", (dir / "%s-thumb.png").string()};
  // All photos go to one process, so its start-up is counted once, within the time taken below.
  tool.insert(tool.end(), photos.begin(), photos.end());
  start = Clock::now();
  if (quorvel::bench::RunTool(tool) < 0) throw std::runtime_error("vipsthumbnail failed");
  const double theirs = std::chrono::duration<double>(Clock::now() - start).count();

  // The ratio of the rates is the inverse ratio of the times. For 20 files in 2 s and 3 s the
  // rates are 10.0 and 6.7, and the ratio is 3 / 2 = 1.50; above 1 means that scoutd was faster.
  fmt::print("thumbnails of {} JPEGs of 4000x3000: ours {:.1f}/s over HTTP, vipsthumbnail {:.1f}/s, ratio ours/tool {:.2f}\n",
             files, files / ours, files / theirs, theirs / ours);
  return 0;
}
