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

TextResult ConvertText(const std::string& path) {
  auto file = doc::OpenCompoundFile(path);
  if (!file) throw ExtractFailure(file.error().text);
  return {extractText(*file->ole, file->size), ""};
}

TextResult ConvertBytes(const std::uint8_t* data, std::size_t size) {
  auto ole = OleFile::FromBytes(data, size);
  if (!ole) throw ExtractFailure(ole.error().text);
  return {extractText(**ole, size), ""};
}

}  // namespace quorvel::extract::ppt
