/*
 * Walks a help file with CHMLib and writes its HTML topics to a descriptor. The enumeration calls
 * back once per unit; the callback filters by path, loads the content and sends it as a length and
 * its bytes, with the descriptor passed along through the context pointer. A closing length with a
 * reserved value ends the stream.
 */
#include "extract/chm/chm_child.h"

#include <chm_lib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "extract/util/isolate/worker_wire.h"

namespace quorvel::extract::chm {
namespace {

using isolate::wire::WriteAll;

bool WriteLength(int fd, std::uint32_t length) {
  // Shifting fixes the byte order whatever the host uses: 0x0102 goes out as 02 01 00 00.
  unsigned char b[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                        static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
  return WriteAll(fd, b, sizeof b);
}

bool EndsWith(const char* s, const char* suffix) {
  std::size_t n = std::strlen(s), m = std::strlen(suffix);
  return n >= m && std::memcmp(s + n - m, suffix, m) == 0;
}

int OnUnit(struct chmFile* h, struct chmUnitInfo* ui, void* context) {
  int fd = *static_cast<int*>(context);
  // Only HTML topics, by their exact (case-sensitive) ending.
  if (!EndsWith(ui->path, ".html") && !EndsWith(ui->path, ".htm")) return CHM_ENUMERATOR_CONTINUE;
  // The cap, 0x04000000, also keeps a real length well below the two reserved values.
  std::size_t length = ui->length < kMaxUnitBytes ? static_cast<std::size_t>(ui->length) : kMaxUnitBytes;
  // One byte more than the content, for the zero that stops strlen inside the buffer.
  auto* buf = static_cast<unsigned char*>(std::malloc(length + 1));
  if (buf == nullptr) return CHM_ENUMERATOR_CONTINUE;  // over the memory limit: pass it over
  LONGINT64 got = chm_retrieve_object(h, ui, buf, 0, static_cast<LONGINT64>(length));
  // A failed read counts as empty, so the unit still goes out as a frame of length 0.
  std::size_t have = got > 0 ? static_cast<std::size_t>(got) : 0;
  buf[have] = 0;
  std::size_t text = std::strlen(reinterpret_cast<char*>(buf));  // up to the first zero byte
  bool sent = WriteLength(fd, static_cast<std::uint32_t>(text)) && WriteAll(fd, buf, text);
  std::free(buf);
  return sent ? CHM_ENUMERATOR_CONTINUE : CHM_ENUMERATOR_FAILURE;
}

}  // namespace

void EnumerateHtmlUnits(int fd, const void* context) {
  const char* path = static_cast<const char*>(context);
  struct chmFile* h = chm_open(path);
  if (h == nullptr) {
    WriteLength(fd, kFrameOpenFailed);
    return;
  }
  chm_enumerate(h, CHM_ENUMERATE_ALL, OnUnit, &fd);
  WriteLength(fd, kFrameDone);
  chm_close(h);
}

}  // namespace quorvel::extract::chm
