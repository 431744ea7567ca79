/*
 * Loads the main stream and both possible table streams from a compound file, lets a flag bit in
 * the main stream choose the table, and has convertTextSub append the text. The path and memory
 * entry points differ only in how they open the file; both cap each stream read at the input's
 * size. An absent main stream or an empty chosen table gives empty text.
 */
#include "extract/doc/doc.h"

#include <optional>
#include <vector>

#include "extract/doc/ole_streams.h"
#include "extract/doc/piece_table.h"
#include "extract/util/byte_reader.h"
#include "extract/util/ole_file.h"

namespace quorvel::extract::doc {

namespace {

// The streams of the storage that holds the document. Only the root storage's "WordDocument" is
// a document of its own, so only the root storage is read.
struct DataInfo {
  std::vector<std::uint8_t> TableStream;
  std::vector<std::uint8_t> Table1Stream;
  std::vector<std::uint8_t> Table0Stream;
  // Absent differs from empty: absent ends quietly with no text, while an empty stream fails the
  // 32-byte read in extractText.
  std::optional<std::vector<std::uint8_t>> WordStream;
};

DataInfo readRootStorage(const OleFile& ole, std::size_t max_size) {
  DataInfo info;
  const std::vector<std::uint8_t> none;
  info.Table1Stream = ReadTopLevelStream(ole, "1Table", max_size).value_or(none);
  info.Table0Stream = ReadTopLevelStream(ole, "0Table", max_size).value_or(none);
  info.WordStream = ReadTopLevelStream(ole, "WordDocument", max_size);
  return info;
}

std::string extractText(const OleFile& ole, std::size_t max_stream_size) {
  DataInfo info = readRootStorage(ole, max_stream_size);
  std::string text;
  if (!info.WordStream) return text;
  const ByteReader word(*info.WordStream);
  const bool table1 = (read(word, 0, 32).U8At(kFibFlagsHigh) & 0x02) != 0;
  info.TableStream = std::move(table1 ? info.Table1Stream : info.Table0Stream);
  if (info.TableStream.empty()) return text;
  convertTextSub(word, ByteReader(info.TableStream), text);
  return text;
}

}  // namespace

std::string ConvertText(const std::string& path) {
  const OpenedFile file = OpenCompoundFile(path);
  return extractText(*file.ole, file.size);
}

std::string ConvertBytes(const std::uint8_t* data, std::size_t size) {
  return extractText(*OleFile::FromBytes(data, size), size);
}

}  // namespace quorvel::extract::doc
