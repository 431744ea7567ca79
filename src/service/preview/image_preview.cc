/*
 * Turns an image file into a PNG no wider than the thumbnail width, or returns a small file that
 * does not decode as raw bytes. PreviewImage opens and reads the file under a byte limit, then
 * hands the buffer to MakeThumbnail, which sniffs the format, checks the pixel count, decodes,
 * scales and encodes. The outcome decides whether the PNG, the raw bytes or a failure goes back.
 * Decoders read lazily from that buffer, so it must stay alive and unchanged until the PNG is
 * written.
 */
#include "service/preview/image_preview.h"

#include <fcntl.h>
#include <magic.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "service/config/keys.h"
#include "service/preview/image_sniff.h"
#include "service/preview/messages.h"
#include "util/fs/unique_fd.h"
#include "util/log/log.h"

namespace quorvel::service::preview {
namespace {

using Failure = tl::unexpected<PreviewFailure>;

Failure Refuse(std::string name, std::string message) { return Failure(PreviewFailure{std::move(name), std::move(message)}); }
Failure Refuse(const char* both) { return Refuse(both, both); }

// libvips is set up once per process; its operation cache stays off so that a file changed in
// place is never answered from an earlier decode.
void StartVips() {
  static std::once_flag once;
  // Concurrent first callers wait here until the setup has finished.
  std::call_once(once, [] {
    if (VIPS_INIT("scoutd") != 0) LOGE(msg::kDecodeError, vips_error_buffer());
    vips_cache_set_max(0);
  });
}

// Drops the one reference the caller owns. An image computed from another holds its own reference
// to it, so an input may be released before its result is used.
struct Unref {
  void operator()(VipsImage* image) const { g_object_unref(image); }
};
using Image = std::unique_ptr<VipsImage, Unref>;

std::string VipsError() {
  std::string text = vips_error_buffer();
  // libvips appends to this buffer, so without the clear an earlier failure would show up in the
  // next message.
  vips_error_clear();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The image's decoder for its sniffed format, reading lazily: only the header is read here.
// shrink > 1 lets the JPEG decoder scale down while it decodes.
Image Load(ImageType type, const std::string& bytes, int shrink) {
  VipsImage* out = nullptr;
  const void* data = bytes.data();
  const std::size_t size = bytes.size();
  const auto sequential = VIPS_ACCESS_SEQUENTIAL;
  // Stays -1 for kUnknown, which therefore returns null just as a failed decoder does.
  int rc = -1;
  switch (type) {
    case ImageType::kJpeg:
      rc = vips_jpegload_buffer(const_cast<void*>(data), size, &out, "access", sequential, "shrink", shrink, nullptr);
      break;
    case ImageType::kPng:
      rc = vips_pngload_buffer(const_cast<void*>(data), size, &out, "access", sequential, nullptr);
      break;
    case ImageType::kGif:
      rc = vips_gifload_buffer(const_cast<void*>(data), size, &out, "access", sequential, nullptr);
      break;
    case ImageType::kWebp:
      rc = vips_webpload_buffer(const_cast<void*>(data), size, &out, "access", sequential, nullptr);
      break;
    case ImageType::kTiff:
      rc = vips_tiffload_buffer(const_cast<void*>(data), size, &out, "access", sequential, nullptr);
      break;
    case ImageType::kBmp:
    case ImageType::kIco:
      rc = vips_magickload_buffer(const_cast<void*>(data), size, &out, nullptr);
      break;
    case ImageType::kUnknown:
      break;
  }
  if (rc != 0) return nullptr;
  return Image(out);
}

// The largest JPEG shrink-on-load factor that keeps the image at least the thumbnail's width.
int JpegShrink(int width) {
  // Doubles while the next halving still leaves enough width. An image 5 times the thumbnail width
  // gets 4: halves and quarters are wide enough, an eighth is not.
  int shrink = 1;
  while (shrink < 8 && width / (shrink * 2) >= kThumbnailWidth) shrink *= 2;
  return shrink;
}

// The content type of a raw file, by its content.
std::string ContentTypeOf(const std::string& bytes) {
  std::string type = "application/octet-stream";
  magic_t cookie = ::magic_open(MAGIC_MIME);
  if (cookie == nullptr) return type;
  // The found text belongs to the cookie, so it is copied into type before the close. If the
  // database cannot be loaded or nothing is found, the generic type stands.
  if (::magic_load(cookie, nullptr) == 0)
    if (const char* found = ::magic_buffer(cookie, bytes.data(), bytes.size())) type = found;
  ::magic_close(cookie);
  return type;
}

Preview Raw(std::string bytes) {
  Preview raw;
  // Must come before the move below, which empties bytes.
  raw.content_type = ContentTypeOf(bytes);
  raw.body = std::move(bytes);
  // The type is only a guess from content, so the browser is told not to guess another, and a file
  // opened as a page runs no scripts.
  raw.headers = {{"X-Content-Type-Options", "nosniff"}, {"Content-Security-Policy", "sandbox"}};
  return raw;
}

// The whole file, at most kMaxPreviewBytes.
std::optional<std::string> ReadAll(int fd) {
  std::string bytes;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(buf, static_cast<std::size_t>(n));
    // Checked on what was really read, so a file that grows after the size check is still stopped,
    // at most one buffer past the limit. A file of exactly the limit passes.
    if (static_cast<std::int64_t>(bytes.size()) > kMaxPreviewBytes) return std::nullopt;
  }
}

}  // namespace

PreviewOptions PreviewOptionsOf(config::ConfigTable& config) {
  const std::string text = config.GetConfig(config::kPreviewMaxPixels, config::kPreviewMaxPixelsDefault);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be one positive number. "12k" stops at the k, and like zero, a negative or
  // an overflowing value it gives the default options.
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0) return {};
  return {value};
}

Thumbnail MakeThumbnail(const std::string& bytes, const PreviewOptions& options) {
  const auto refused = [](std::string name, std::string message) {
    Thumbnail out;
    out.failure = {std::move(name), std::move(message)};
    return out;
  };
  StartVips();
  const ImageType type = SniffImageType(bytes);
  // Refuses on the size found in the bytes before a decoder is opened. max_pixels must not be
  // negative, since the cast would turn it into a huge limit.
  if (const auto declared = DeclaredPixels(type, bytes);
      declared && *declared > static_cast<std::uint64_t>(options.max_pixels))
    return refused(msg::kTooLarge, msg::kTooLarge);
  Image image = type == ImageType::kUnknown ? nullptr : Load(type, bytes, 1);
  if (!image) {
    Thumbnail out;
    // Kept apart from a refusal so that the caller may still return the raw bytes.
    out.outcome = Thumbnail::Outcome::kNotImage;
    out.error = type == ImageType::kUnknown ? msg::kUnknownFormat : VipsError();
    LOGD(msg::kDecodeError, out.error);
    return out;
  }
  // Widened before multiplying: 70000 x 70000 is 4,900,000,000, too large for an int. This also
  // covers images for which no declared size was found.
  const std::int64_t pixels = std::int64_t{vips_image_get_width(image.get())} * vips_image_get_height(image.get());
  if (pixels > options.max_pixels) return refused(msg::kTooLarge, msg::kTooLarge);

  const int width = vips_image_get_width(image.get());
  // The first load gave the width needed to choose the factor, so the JPEG is opened a second time
  // with it. width keeps the original value.
  if (type == ImageType::kJpeg && JpegShrink(width) > 1) {
    image = Load(type, bytes, JpegShrink(width));
    if (!image) return refused(msg::kFileError, std::string(msg::kFileError) + VipsError());
  }
  if (width > kThumbnailWidth) {
    VipsImage* scaled = nullptr;
    // Uses the current width, not the original: a JPEG 5 times too wide, already shrunk by 4, is
    // about 1.25 times too wide and needs a scale near 0.8.
    const double scale = static_cast<double>(kThumbnailWidth) / vips_image_get_width(image.get());
    if (vips_resize(image.get(), &scaled, scale, "kernel", VIPS_KERNEL_LANCZOS3, nullptr) != 0) {
      LOGD(msg::kDecodeError, VipsError());
      return refused(msg::kFileError, msg::kFileError);
    }
    image.reset(scaled);
  }
  void* png = nullptr;
  std::size_t png_size = 0;
  // Lazy loaders decode pixels only as the encoder asks for them, so damage behind a good header
  // can surface here, as a refusal and not as kNotImage.
  if (vips_pngsave_buffer(image.get(), &png, &png_size, nullptr) != 0) {
    LOGD(msg::kDecodeError, VipsError());
    return refused(msg::kFileError, msg::kFileError);
  }
  Thumbnail out;
  out.outcome = Thumbnail::Outcome::kOk;
  out.png.assign(static_cast<const char*>(png), png_size);
  // The encoder allocates the buffer with GLib and leaves it to the caller, so it is released with
  // g_free once copied.
  g_free(png);
  return out;
}

tl::expected<Preview, PreviewFailure> PreviewImage(const std::string& path, const PreviewOptions& options) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return Refuse(msg::kCannotExamine, path + msg::kCannotExamine + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return Refuse(msg::kIsFolder);
  if (st.st_size > kMaxPreviewBytes) return Refuse(msg::kTooLarge);

  // Non-blocking, so that a FIFO put in the file's place cannot hold the request.
  fs::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  // The path may name something else by now, so the type is checked again on the open descriptor,
  // the one that is read.
  struct stat opened {};
  if (!fd.ok() || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
    LOGD(msg::kOpenError, fd.ok() ? msg::kNotRegular : std::strerror(errno));
    return Refuse(msg::kFileError);
  }
  std::optional<std::string> bytes = ReadAll(fd.get());
  if (!bytes) return Refuse(msg::kTooLarge);

  Thumbnail thumbnail = MakeThumbnail(*bytes, options);
  switch (thumbnail.outcome) {
    case Thumbnail::Outcome::kOk: {
      Preview out;
      out.content_type = "image/png";
      out.body = std::move(thumbnail.png);
      return out;
    }
    case Thumbnail::Outcome::kNotImage:
      // Only kNotImage can lead to raw bytes; an image over the pixel limit goes back as a failure
      // however small its file is.
      if (static_cast<std::int64_t>(bytes->size()) < kRawFallbackBytes) return Raw(std::move(*bytes));
      return Refuse(msg::kFileError, std::string(msg::kFileError) + thumbnail.error);
    case Thumbnail::Outcome::kRefused:
      break;
  }
  return Failure(std::move(thumbnail.failure));
}

}  // namespace quorvel::service::preview
