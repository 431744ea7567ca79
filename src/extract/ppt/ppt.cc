/*
 * Opens a compound file from disk or memory, reads its document stream and passes that to the
 * record walk.
 */
#include "extract/ppt/ppt.h"

#include "extract/doc/ole_streams.h"
#include "extract/ppt/records.h"
#include "extract/util/byte_reader.h"
#include "extract/util/ole_file.h"

namespace quorvel::extract::ppt {

namespace {

constexpr const char* kDocumentStream = "PowerPoint Document";

std::string extractText(const OleFile& ole, std::size_t max_stream_size) {
  auto stream = doc::ReadTopLevelStream(ole, kDocumentStream, max_stream_size);
  if (!stream) throw ExtractFailure(kNoDocumentStream);
  return walkRecords(ByteReader(*stream));
}

}  // namespace

std::string ConvertText(const std::string& path) {
  const doc::OpenedFile file = doc::OpenCompoundFile(path);
  // The file's own size caps the stream read.
  return extractText(*file.ole, file.size);
}

std::string ConvertBytes(const std::uint8_t* data, std::size_t size) {
  // The temporary holding the OleFile lives until the full expression ends, so the reference stays
  // valid throughout extractText.
  return extractText(*OleFile::FromBytes(data, size), size);
}

}  // namespace quorvel::extract::ppt
