/*
 * Opens compound files and reads their streams, keeping an absent stream apart from an unreadable
 * one.
 */
#include "extract/doc/ole_streams.h"

#include "extract/util/byte_reader.h"

namespace quorvel::extract::doc {

OpenedFile OpenCompoundFile(const std::string& path) {
  auto ole = OleFile::Open(path);  // refuses missing, unreadable and non-regular files
  // Taken before the move below, which leaves ole null.
  const std::size_t size = ole->Size();
  return OpenedFile{std::move(ole), size};
}

std::optional<std::vector<std::uint8_t>> ReadTopLevelStream(const OleFile& ole, const char* name,
                                                            std::size_t max_size) {
  // Without this check, absence would end in the violation below.
  if (!ole.HasStream(name)) return std::nullopt;
  auto bytes = ole.ReadStream(name, max_size);
  if (!bytes) ByteReader::Violation();
  return bytes;
}

}  // namespace quorvel::extract::doc
