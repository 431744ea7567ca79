#include "extract/doc/ole_streams.h"

#include <sys/stat.h>

#include "extract/util/byte_reader.h"
#include "extract/util/file_bytes.h"

namespace quorvel::extract::doc {

std::size_t StreamSizeBound(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || st.st_size < 0) return kMaxFileBytes;
  return static_cast<std::size_t>(st.st_size);
}

std::optional<std::vector<std::uint8_t>> ReadTopLevelStream(const OleFile& ole, const char* name,
                                                            std::size_t max_size) {
  if (!ole.HasStream(name)) return std::nullopt;
  auto bytes = ole.ReadStream(name, max_size);
  if (!bytes) ByteReader::Violation();
  return bytes;
}

}  // namespace quorvel::extract::doc
