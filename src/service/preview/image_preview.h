#pragma once
// The preview of a local image: a PNG at most 120 pixels wide, or, for a small file that is no
// image, the file itself to be sent as it is with safety headers. The local API's
// "/preview_image" serves it, and so may the previews for other machines.
//
// The format is recognised from the content (image_sniff.h) and only that format's decoder
// runs; BMP and ICO, which only the ImageMagick loader reads, go to it and nothing else does.
// An image whose headers declare more than max_pixels is refused before any decoding.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "service/config/config.h"

namespace quorvel::service::preview {

inline constexpr std::int64_t kMaxPreviewBytes = 31457280;     // 30 MiB: larger files are refused
inline constexpr std::int64_t kRawFallbackBytes = 204800;      // smaller non-images are sent raw
inline constexpr int kThumbnailWidth = 120;
inline constexpr std::int64_t kMaxPixelsDefault = 100'000'000;  // the configured bound's default

struct Preview {
  std::string content_type;  // "image/png", or the raw file's type by its content
  std::string body;
  // Sent besides the content type: for a raw file, no type sniffing and a sandbox.
  std::vector<std::pair<std::string, std::string>> headers;
};

// Why no preview: the reply's "name" and "message".
struct PreviewFailure {
  std::string name;
  std::string message;
};

struct PreviewOptions {
  std::int64_t max_pixels = kMaxPixelsDefault;
};

// The bound in force: "PreviewMaxPixels" of the configuration, its default when missing or bad.
PreviewOptions PreviewOptionsOf(config::ConfigTable& config);

tl::expected<Preview, PreviewFailure> PreviewImage(const std::string& path, const PreviewOptions& options = {});

// The thumbnail of an image already read into memory (the previews for other machines read the
// file themselves, through their own permitted-path checks).
struct Thumbnail {
  enum class Outcome {
    kOk,        // png holds the thumbnail
    kNotImage,  // no decoder takes the bytes; error says why (a small file may go out raw)
    kRefused,   // too many pixels, or the thumbnail could not be made; failure is the reply
  };
  Outcome outcome = Outcome::kRefused;
  std::string png;
  std::string error;
  PreviewFailure failure;
};
Thumbnail MakeThumbnail(const std::string& bytes, const PreviewOptions& options = {});

}  // namespace quorvel::service::preview
