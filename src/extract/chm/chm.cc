/*
 * Gets the text of a CHM file through a child process that sends HTML units as frames: a four-byte
 * length, then that many bytes. ConvertText strips each unit as it arrives and stops at the done
 * marker, the text limit or the first failure. ConvertBytes gives its data a path and goes the
 * same way.
 */
#include "extract/chm/chm.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "extract/chm/chm_child.h"
#include "extract/html/html.h"
#include "util/fs/unique_fd.h"

namespace quorvel::extract::chm {
namespace {

// The bytes 10 27 00 00 (hex) give 0x2710, which is 10000.
std::uint32_t LittleEndian(const unsigned char b[4]) {
  return b[0] | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
}

}  // namespace

std::string ConvertText(const std::string& path, const ChildLimits& limits) {
  auto child = IsolatedChild::Start(limits, EnumerateHtmlUnits, path.c_str());
  if (!child) throw ExtractFailure::Outcome("chm: " + child.error().text);

  std::string text, error;
  std::string unit;
  bool done = false;
  for (;;) {
    // Tested between units, so the result may pass the limit by the text of the last one.
    if (text.size() > kTextLimit) {
      done = true;  // enough text: the child is stopped below
      break;
    }
    unsigned char head[4];
    IsolatedChild::Read r = child->ReadExact(head, sizeof head);
    if (r == IsolatedChild::Read::kOk) {
      std::uint32_t length = LittleEndian(head);
      if (length == kFrameDone) {
        done = true;
        break;
      }
      if (length == kFrameOpenFailed) {
        child->Finish();
        throw ExtractFailure("chm: cannot open " + path);
      }
      // Checked before the resize, so a malformed length never sizes the buffer.
      if (length > kMaxUnitBytes) {
        error = "chm: reader process sent a malformed frame";
        break;
      }
      unit.resize(length);
      r = child->ReadExact(unit.data(), length);
      if (r == IsolatedChild::Read::kOk) {
        text += html::StripText(unit);
        continue;
      }
    }
    if (r == IsolatedChild::Read::kTimeout) {
      error = "chm: reader process timed out after " + std::to_string(limits.wall.count()) + " ms";
    } else {
      error = "chm: reader process ended before finishing";
    }
    break;
  }
  std::string how = child->Finish();
  if (!done && error.find("ended before") != std::string::npos) error += " (" + how + ")";
  // The text gathered before the failure travels with the exception.
  if (!error.empty()) throw ExtractFailure::Outcome(error, std::move(text));
  return text;
}

std::string ConvertBytes(const std::uint8_t* data, std::size_t size, const ChildLimits& limits) {
  // CHMLib reads by path: hand it an anonymous in-memory file through /proc.
  int fd = memfd_create("chm", MFD_CLOEXEC);
  if (fd < 0) throw ExtractFailure::Outcome(std::string("chm: memfd_create: ") + std::strerror(errno));
  // Keeps the descriptor, and so the path made from it, valid until ConvertText has returned.
  const fs::UniqueFd held(fd);
  std::size_t written = 0;
  while (written < size) {
    ssize_t w = write(fd, data + written, size - written);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) throw ExtractFailure::Outcome(std::string("chm: write: ") + std::strerror(errno));
    written += static_cast<std::size_t>(w);
  }
  // "self" is whichever process opens the path, so the child needs the descriptor under the same
  // number; close-on-exec would close it only at an exec.
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  return ConvertText(path, limits);
}

}  // namespace quorvel::extract::chm
