#include "extract/chm/chm.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "extract/chm/chm_child.h"
#include "extract/html/html.h"

namespace quorvel::extract::chm {
namespace {

std::uint32_t LittleEndian(const unsigned char b[4]) {
  return b[0] | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
}

}  // namespace

TextResult ConvertText(const std::string& path, const ChildLimits& limits) {
  auto child = IsolatedChild::Start(limits, EnumerateHtmlUnits, path.c_str());
  if (!child) return {"", "chm: " + child.error().text};

  TextResult result;
  std::string unit;
  bool done = false;
  for (;;) {
    if (result.text.size() > kTextLimit) {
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
      if (length > kMaxUnitBytes) {
        result.error = "chm: reader process sent a malformed frame";
        break;
      }
      unit.resize(length);
      r = child->ReadExact(unit.data(), length);
      if (r == IsolatedChild::Read::kOk) {
        result.text += html::StripText(unit).text;
        continue;
      }
    }
    if (r == IsolatedChild::Read::kTimeout) {
      result.error = "chm: reader process timed out after " + std::to_string(limits.wall.count()) + " ms";
    } else {
      result.error = "chm: reader process ended before finishing";
    }
    break;
  }
  std::string how = child->Finish();
  if (!done && result.error.find("ended before") != std::string::npos) result.error += " (" + how + ")";
  return result;
}

TextResult ConvertBytes(const std::uint8_t* data, std::size_t size, const ChildLimits& limits) {
  // CHMLib reads by path: hand it an anonymous in-memory file through /proc.
  int fd = memfd_create("chm", MFD_CLOEXEC);
  if (fd < 0) return {"", std::string("chm: memfd_create: ") + std::strerror(errno)};
  std::size_t written = 0;
  while (written < size) {
    ssize_t w = write(fd, data + written, size - written);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      close(fd);
      return {"", std::string("chm: write: ") + std::strerror(errno)};
    }
    written += static_cast<std::size_t>(w);
  }
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  try {
    TextResult r = ConvertText(path, limits);
    close(fd);
    return r;
  } catch (...) {
    close(fd);
    throw;
  }
}

}  // namespace quorvel::extract::chm
