#pragma once
// Image formats recognised by their first bytes, never by the file's name, so that each is
// handed to its own decoder alone (a general loader would also open documents such as PDF, SVG
// or CSV).
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel::service::preview {

enum class ImageType { kUnknown, kJpeg, kPng, kGif, kWebp, kTiff, kBmp, kIco };

ImageType SniffImageType(std::string_view bytes);

// The largest pixel count that a BMP or ICO file declares (for an icon: its largest entry, the
// size inside an embedded PNG included), read from the headers alone; none when they are cut
// short. The other formats' decoders read their own headers without decoding.
std::optional<std::uint64_t> DeclaredPixels(ImageType type, std::string_view bytes);

}  // namespace quorvel::service::preview
