#pragma once
// The part of CHM extraction that runs inside the isolated child: CHMLib opens the file and
// enumerates its units; the content of every HTML unit goes to the parent as one frame.
//
// Frames on the pipe: a 4-byte little-endian length and that many bytes; the lengths
// kFrameDone and kFrameOpenFailed end the stream.
#include <cstddef>
#include <cstdint>

namespace quorvel::extract::chm {

inline constexpr std::uint32_t kFrameDone = 0xFFFFFFFF;
inline constexpr std::uint32_t kFrameOpenFailed = 0xFFFFFFFE;
// A unit's content is read up to this size; no real topic comes near it.
inline constexpr std::size_t kMaxUnitBytes = std::size_t{64} << 20;

// Child work: context is the NUL-terminated path of the CHM file.
void EnumerateHtmlUnits(int fd, const void* context);

}  // namespace quorvel::extract::chm
