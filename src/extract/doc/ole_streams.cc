#include "extract/doc/ole_streams.h"

#include <sys/stat.h>

#include "extract/util/byte_reader.h"

namespace quorvel::extract::doc {

Expected<OpenedFile> OpenCompoundFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return Fail("open " + path + ": not a regular file");
  auto ole = OleFile::Open(path);  // also reports a missing or unreadable file
  if (!ole) return tl::unexpected(ole.error());
  return OpenedFile{std::move(*ole), static_cast<std::size_t>(st.st_size)};
}

std::optional<std::vector<std::uint8_t>> ReadTopLevelStream(const OleFile& ole, const char* name,
                                                            std::size_t max_size) {
  if (!ole.HasStream(name)) return std::nullopt;
  auto bytes = ole.ReadStream(name, max_size);
  if (!bytes) ByteReader::Violation();
  return bytes;
}

}  // namespace quorvel::extract::doc
