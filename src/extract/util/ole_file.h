#pragma once
// Read access to the streams of an OLE compound file (Word, Excel and PowerPoint binary formats),
// on libgsf. A file without the compound-file signature raises NotCompoundFile: the dispatcher
// tells ZIP packages saved under ".wps" apart by it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "extract/util/text_result.h"

namespace quorvel::extract {

class OleFile {
 public:
  // Opens the file at path. Raises NotCompoundFile for a file without the signature, and
  // ExtractFailure when it cannot be opened, is not a regular file (a FIFO would block) or libgsf
  // refuses it.
  static std::unique_ptr<OleFile> Open(const std::string& path);
  // Same for a compound file held in memory (fuzz targets, tests); the bytes are copied.
  static std::unique_ptr<OleFile> FromBytes(const std::uint8_t* data, std::size_t size);
  ~OleFile();
  OleFile(const OleFile&) = delete;
  OleFile& operator=(const OleFile&) = delete;

  // The whole content of a top-level stream; none when there is no such stream, it cannot be
  // read, or it is larger than max_size.
  std::optional<std::vector<std::uint8_t>> ReadStream(const std::string& name,
                                                      std::size_t max_size = 1u << 30) const;
  bool HasStream(const std::string& name) const;
  // The size of the whole compound file: no stream of it can be larger.
  std::size_t Size() const;

  struct Impl;  // libgsf's handles

 private:
  explicit OleFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvel::extract
