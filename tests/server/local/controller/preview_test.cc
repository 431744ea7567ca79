// "/preview_image" over HTTP on real image files made here: thumbnails of every format the
// preview reads, the raw fallback with its safety headers, documents that are never decoded as
// images, and images whose declared size is refused before decoding.
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include <Poco/URI.h>
#include <nlohmann/json.hpp>

#include "server/local/controller/api_fixture.h"
#include "service/config/keys.h"
#include "service/preview/messages.h"
#include "support/scratch_dir.h"

namespace quorvel::server::local::testing {
namespace {

namespace pmsg = service::preview::msg;
using quorvel::testing::ScratchDir;

// The parts of a reply that the tests compare. A header that is absent leaves its field empty, so
// a missing safety header fails the comparison.
struct Got {
  int status = 0;
  std::string content_type;
  std::string body;
  std::string nosniff;
  std::string csp;
};

// The lowest bytes of v, least significant first, as BMP and ICO store numbers: Le(54, 4) gives 36
// 00 00 00 in hex. bytes must be at most 4, since a shift by 32 or more is undefined for a 32-bit
// value.
std::string Le(std::uint32_t v, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i) & 0xff);
  return out;
}
// Most significant byte first, as PNG wants it: Be32(12000) gives 00 00 2E E0.
std::string Be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16 & 0xff), char(v >> 8 & 0xff), char(v & 0xff)}; }

// A 24-bit BMP of w x h grey pixels; pixel data left out when declared_only.
std::string Bmp(int w, int h, bool declared_only = false) {
  // BMP rows are padded to a multiple of 4 bytes. A width of 240 needs 720 bytes and no padding; a
  // width of 1 needs 3 and takes 4.
  const int row = (w * 3 + 3) / 4 * 4;
  // With declared_only the product is not evaluated. That matters for 100000 x 100000, where
  // 300000 * 100000 does not fit an int.
  const std::uint32_t data = declared_only ? 0 : static_cast<std::uint32_t>(row * h);
  // The file header is 14 bytes and the info header after it 40, hence the 54 both in the file
  // size and as the offset of the pixels.
  std::string out = "BM" + Le(54 + data, 4) + Le(0, 4) + Le(54, 4);
  out += Le(40, 4) + Le(static_cast<std::uint32_t>(w), 4) + Le(static_cast<std::uint32_t>(h), 4) + Le(1, 2) +
         Le(24, 2) + Le(0, 4) + Le(data, 4) + Le(2835, 4) + Le(2835, 4) + Le(0, 4) + Le(0, 4);
  out += std::string(data, '\x80');
  return out;
}

// A valid black-and-white PNG of w x h pixels, one bit each: a few kilobytes that decode into
// w x h pixels.
std::string PngBomb(std::uint32_t w, std::uint32_t h) {
  // The length field counts the data alone, while the checksum covers the type and the data. A
  // decoder rejects a chunk that mixes these up, and the file would then fail for the wrong
  // reason.
  const auto chunk = [](const std::string& type, const std::string& data) {
    const std::string body = type + data;
    return Be32(static_cast<std::uint32_t>(data.size())) + body +
           Be32(static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  };
  // Each row is one filter byte followed by its bits rounded up to whole bytes. 12000 x 12000
  // gives 1501 * 12000 = 18012000 zero bytes, which compress extremely well. Zero is also the
  // filter type "none".
  const std::string raw(std::size_t{(w + 7) / 8 + 1} * h, '\0');
  // compressBound gives the largest possible result. compress2 then sets size to the length really
  // used, and the resize cuts the rest off, since stray bytes would end up in the IDAT chunk.
  uLongf size = ::compressBound(raw.size());
  std::string packed(size, '\0');
  ::compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9);
  packed.resize(size);
  // The lengths are given explicitly because the IHDR literal contains NUL bytes, at which a plain
  // C string would end. Its five bytes begin with bit depth 1 and colour type 0, greyscale.
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", Be32(w) + Be32(h) + std::string("\x01\x00\x00\x00\x00", 5)) +
         chunk("IDAT", packed) + chunk("IEND", "");
}

class PreviewRouteTest : public LocalApiTest {
 protected:
  void SetUp() override {
    // The helpers below call vips in the test process, which needs the library initialised. It may
    // be initialised repeatedly, so doing it for each test is fine.
    ASSERT_EQ(VIPS_INIT("preview_test"), 0);
    LocalApiTest::SetUp();
  }

  // A w x h image saved by the encoder named by suffix ("x.jpg", "x.png", ...).
  std::string Image(const std::string& name, int w, int h) {
    VipsImage* black = nullptr;
    EXPECT_EQ(vips_black(&black, w, h, "bands", 3, nullptr), 0);
    const std::string path = files_ / name;
    EXPECT_EQ(vips_image_write_to_file(black, path.c_str(), nullptr), 0) << vips_error_buffer();
    g_object_unref(black);
    return path;
  }
  // Four bands give a PNG with an alpha channel. The bytes are copied into the string before the
  // buffer, which vips allocated, is released with g_free.
  std::string PngBytes(int w, int h) {
    VipsImage* black = nullptr;
    vips_black(&black, w, h, "bands", 4, nullptr);
    void* buf = nullptr;
    std::size_t size = 0;
    vips_pngsave_buffer(black, &buf, &size, nullptr);
    std::string out(static_cast<char*>(buf), size);
    g_free(buf);
    g_object_unref(black);
    return out;
  }

  Got Preview(const std::string& path) {
    std::string encoded;
    // The listed characters have a meaning in a query string. Unescaped, an "&" or "#" in a path
    // would cut the file name short.
    Poco::URI::encode(path, "&=+?#", encoded);
    Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(server_->Port()));
    Poco::Net::HTTPRequest request("GET", "/preview_image?filename=" + encoded, Poco::Net::HTTPMessage::HTTP_1_1);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    Got got;
    // The stream belongs to the session, so the body has to be read in full while the session is
    // alive.
    Poco::StreamCopier::copyToString(session.receiveResponse(response), got.body);
    got.status = response.getStatus();
    got.content_type = response.getContentType();
    got.nosniff = response.get("X-Content-Type-Options", "");
    got.csp = response.get("Content-Security-Policy", "");
    return got;
  }

  // The size of a PNG reply, read by the PNG decoder alone.
  static std::pair<int, int> PngSize(const std::string& body) {
    VipsImage* image = nullptr;
    // A body that is no PNG yields 0 x 0, which matches no expected size. vips does not copy the
    // buffer, so body must outlive the image; here it does.
    if (vips_pngload_buffer(const_cast<char*>(body.data()), body.size(), &image, nullptr) != 0) return {0, 0};
    const std::pair<int, int> size{vips_image_get_width(image), vips_image_get_height(image)};
    g_object_unref(image);
    return size;
  }

  // The ordered JSON type keeps the members in the order written, so the result can be compared
  // with the reply byte for byte.
  static std::string Fail(const std::string& name, const std::string& message) {
    return nlohmann::ordered_json{{"data", nlohmann::ordered_json::object()},
                                  {"meta", {{"status", "fail"}, {"code", ""}, {"total", ""}, {"name", name}, {"message", message}}}}
        .dump();
  }

  ScratchDir files_;
};

TEST_F(PreviewRouteTest, ImagesBecomePngsAtMostTheThumbnailWide) {
  // An ICO file with one entry: a 6-byte header and a 16-byte entry, so the embedded PNG starts at
  // offset 22. The two 0x20 bytes are its width and height of 32.
  const std::string ico = files_.Write("x.ico", std::string("\0\0\1\0\1\0", 6) + std::string("\x20\x20\0\0\1\0\x20\0", 8) +
                                                    Le(static_cast<std::uint32_t>(PngBytes(32, 32).size()), 4) +
                                                    Le(22, 4) + PngBytes(32, 32));
  struct Case {
    std::string path;
    std::pair<int, int> size;
  };
  // The width is cut to 120 and the height follows: 4000 x 3000 becomes 120 x 90. Narrower images
  // keep their size and are not enlarged. The last entry reads big.jpg, which the first entry
  // writes; list elements are evaluated in order, so it must stay after it. It also shows that the
  // content decides the format, not the extension.
  const Case cases[] = {
      {Image("big.jpg", 2000, 1000), {120, 60}}, {Image("odd.jpg", 4000, 3000), {120, 90}},
      {Image("small.png", 80, 80), {80, 80}},    {Image("wide.png", 600, 300), {120, 60}},
      {Image("x.gif", 300, 150), {120, 60}},     {Image("x.webp", 240, 240), {120, 120}},
      {Image("x.tif", 100, 50), {100, 50}},      {files_.Write("x.bmp", Bmp(240, 60)), {120, 30}},
      {ico, {32, 32}},                           {files_.Write("jpeg-named.png", quorvel::testing::ReadText(files_ / "big.jpg")), {120, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Got got = Preview(c.path);
    ASSERT_EQ(got.status, 200) << got.body;
    EXPECT_EQ(got.content_type, "image/png");
    EXPECT_EQ(PngSize(got.body), c.size);
  }
}

TEST_F(PreviewRouteTest, SmallFilesThatAreNoImagesAreSentRawWithSafetyHeaders) {
  // The SVG and the PDF are formats that an image library may be able to render, which is why they
  // stand beside plain text here.
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"notes.txt", std::string(1000, 'a')},
           {"table.csv", "a,b,c\n1,2,3\n"},
           {"page.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="900" height="900"><rect width="900" height="900"/></svg>)"},
           {"doc.pdf", "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n"}}) {
    SCOPED_TRACE(name);
    const Got got = Preview(files_.Write(name, bytes));
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, bytes) << "sent as it is, never decoded";
    EXPECT_NE(got.content_type, "image/png");
    EXPECT_EQ(got.nosniff, "nosniff");
    EXPECT_EQ(got.csp, "sandbox");
  }
}

TEST_F(PreviewRouteTest, LargerFilesThatAreNoImagesAreRefused) {
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="900" height="900">)" +
                          std::string(204800, ' ') + "</svg>";
  // exact.txt has exactly 204800 bytes and is refused already, so a file must be smaller than that
  // to be sent raw. The SVG is padded with spaces past the same size.
  for (const std::string& path : {files_.Write("exact.txt", std::string(204800, 'a')), files_.Write("big.svg", svg)}) {
    SCOPED_TRACE(path);
    const Got got = Preview(path);
    EXPECT_EQ(got.status, 404);
    EXPECT_EQ(got.body, Fail(pmsg::kFileError, std::string(pmsg::kFileError) + pmsg::kUnknownFormat));
  }
}

TEST_F(PreviewRouteTest, DeclaredPixelBombsAreRefusedBeforeDecoding) {
  // The PNG is valid and declares 144 million pixels. The BMP is a bare 54-byte header. The ICO
  // holds a BMP without its 14-byte file header, which leaves the 40 bytes given as its size; the
  // height is doubled because an ICO counts the rows of the mask too.
  for (const std::string& path : {files_.Write("bomb.png", PngBomb(12000, 12000)),
                                  files_.Write("bomb.bmp", Bmp(100000, 100000, /*declared_only=*/true)),
                                  files_.Write("bomb.ico", std::string("\0\0\1\0\1\0", 6) + std::string("\0\0\0\0\1\0\x18\0", 8) +
                                                               Le(40, 4) + Le(22, 4) + Bmp(100000, 200000, true).substr(14))}) {
    SCOPED_TRACE(path);
    const Got got = Preview(path);
    EXPECT_EQ(got.status, 404);
    EXPECT_EQ(got.body, Fail(pmsg::kTooLarge, pmsg::kTooLarge));
  }
  // The bound is a setting.
  const std::string jpeg = Image("big.jpg", 2000, 1000);
  // The image has 2000 * 1000 = 2000000 pixels. One less as the bound refuses it and exactly that
  // many lets it pass, so the bound is inclusive. The running server picks up the change without a
  // restart.
  table_->SetConfig(config::kPreviewMaxPixels, "1999999");
  EXPECT_EQ(Preview(jpeg).body, Fail(pmsg::kTooLarge, pmsg::kTooLarge));
  table_->SetConfig(config::kPreviewMaxPixels, "2000000");
  EXPECT_EQ(Preview(jpeg).status, 200);
}

TEST_F(PreviewRouteTest, PathsThatNameNoPreviewableFile) {
  const std::string missing = files_ / "missing.jpg";
  const Got gone = Preview(missing);
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(gone.body, Fail(pmsg::kCannotExamine, missing + pmsg::kCannotExamine + "No such file or directory"));
  EXPECT_EQ(Preview(files_.path()).body, Fail(pmsg::kIsFolder, pmsg::kIsFolder));

  const std::string fifo = files_ / "pipe.jpg";
  // The pipe is named like an image, so its name cannot be what gets it refused. Opening a pipe
  // for reading normally blocks until somebody opens it for writing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(Preview(fifo).body, Fail(pmsg::kFileError, pmsg::kFileError)) << "never waits for a writer";

  const std::string huge = files_.Write("huge.bin", "");
  // 30 MiB and one byte. truncate makes a sparse file, so the size costs no disk space or time.
  ASSERT_EQ(::truncate(huge.c_str(), 31457281), 0);
  EXPECT_EQ(Preview(huge).body, Fail(pmsg::kTooLarge, pmsg::kTooLarge));
  // One byte less passes the size check and gets as far as the format check, where zero bytes
  // match no known format.
  ASSERT_EQ(::truncate(huge.c_str(), 31457280), 0);
  EXPECT_EQ(Preview(huge).body, Fail(pmsg::kFileError, std::string(pmsg::kFileError) + pmsg::kUnknownFormat))
      << "30 MiB exactly is looked at";
}

}  // namespace
}  // namespace quorvel::server::local::testing
