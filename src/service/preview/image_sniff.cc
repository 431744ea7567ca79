/*
 * Recognises an image format from its leading bytes and works out how many pixels a BMP or ICO
 * file declares without decoding it. SniffImageType names the format, and DeclaredPixels uses that
 * type to pick the header reader. The byte helpers check no lengths, so each reader tests the size
 * of the data before it reads a field.
 */
#include "service/preview/image_sniff.h"

#include <algorithm>
#include <cstdlib>

namespace quorvel::service::preview {
namespace {

bool StartsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// The cast keeps high bytes from sign-extending, so 0xff reads as 255. The index must already be
// known to lie inside b.
std::uint32_t Byte(std::string_view b, std::size_t at) { return static_cast<unsigned char>(b[at]); }
std::uint32_t Le16(std::string_view b, std::size_t at) { return Byte(b, at) | Byte(b, at + 1) << 8; }
std::uint32_t Le32(std::string_view b, std::size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }
std::uint32_t Be32(std::string_view b, std::size_t at) {
  return Byte(b, at) << 24 | Byte(b, at + 1) << 16 | Byte(b, at + 2) << 8 | Byte(b, at + 3);
}

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

std::optional<std::uint64_t> BmpPixels(std::string_view b) {
  // The last field read is the four-byte height at offset 22, hence 26 bytes.
  if (b.size() < 26) return std::nullopt;
  const std::uint32_t header = Le32(b, 14);
  if (header == 12) return std::uint64_t{Le16(b, 18)} * Le16(b, 20);
  const auto width = static_cast<std::int32_t>(Le32(b, 18));
  const auto height = static_cast<std::int32_t>(Le32(b, 22));
  // A negative height marks a top-down bitmap, so magnitudes are multiplied. llabs works in 64
  // bits, so even the lowest 32-bit value has a magnitude and the product is at most 2^62.
  return static_cast<std::uint64_t>(std::llabs(width)) * static_cast<std::uint64_t>(std::llabs(height));
}

std::optional<std::uint64_t> IcoPixels(std::string_view b) {
  if (b.size() < 6) return std::nullopt;
  const std::uint32_t count = Le16(b, 4);
  std::uint64_t largest = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Entries of 16 bytes follow a 6-byte header: the second starts at 22 and needs 38 bytes. One
    // entry cut short gives no result for the whole file.
    const std::size_t entry = 6 + std::size_t{16} * i;
    if (entry + 16 > b.size()) return std::nullopt;
    std::uint64_t w = Byte(b, entry) == 0 ? 256 : Byte(b, entry);
    std::uint64_t h = Byte(b, entry + 1) == 0 ? 256 : Byte(b, entry + 1);
    const std::size_t offset = Le32(b, entry + 12);
    // An entry holds a PNG or a bitmap, whose own header says how large it really is (a
    // bitmap's height counts its mask too).
    if (offset < b.size() && StartsWith(b.substr(offset), kPngSignature)) {
      if (offset + 24 > b.size()) return std::nullopt;
      w = Be32(b, offset + 16);
      h = Be32(b, offset + 20);
    } else if (offset + 12 <= b.size() && Le32(b, offset) >= 40) {
      w = static_cast<std::uint64_t>(std::llabs(static_cast<std::int32_t>(Le32(b, offset + 4))));
      // Halving takes the mask out: a header of 32 by 64 counts as 32 by 32, 1024 pixels.
      h = static_cast<std::uint64_t>(std::llabs(static_cast<std::int32_t>(Le32(b, offset + 8)))) / 2;
    }
    largest = std::max(largest, w * h);
  }
  return largest;
}

}  // namespace

ImageType SniffImageType(std::string_view b) {
  if (StartsWith(b, "\xff\xd8\xff")) return ImageType::kJpeg;
  if (StartsWith(b, kPngSignature)) return ImageType::kPng;
  if (StartsWith(b, "GIF87a") || StartsWith(b, "GIF89a")) return ImageType::kGif;
  if (StartsWith(b, "RIFF") && b.size() >= 12 && b.substr(8, 4) == "WEBP") return ImageType::kWebp;
  // The explicit lengths keep the NUL bytes, at which a plain literal would end.
  if (StartsWith(b, std::string_view("II*\0", 4)) || StartsWith(b, std::string_view("MM\0*", 4))) return ImageType::kTiff;
  if (StartsWith(b, "BM") && b.size() >= 18) {
    const std::uint32_t header = Le32(b, 14);
    // Ordinary text can begin with "BM" too, so the header length must also be a known one.
    if (header == 12 || header == 40 || header == 52 || header == 56 || header == 64 || header == 108 || header == 124)
      return ImageType::kBmp;
  }
  if (StartsWith(b, std::string_view("\0\0\1\0", 4)) && b.size() >= 6 && Le16(b, 4) > 0) return ImageType::kIco;
  return ImageType::kUnknown;
}

std::optional<std::uint64_t> DeclaredPixels(ImageType type, std::string_view bytes) {
  if (type == ImageType::kBmp) return BmpPixels(bytes);
  if (type == ImageType::kIco) return IcoPixels(bytes);
  return std::nullopt;
}

}  // namespace quorvel::service::preview
