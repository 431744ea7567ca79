/*
 * Gives tests the content of an archive made from pairs of name and data, a byte view of a string
 * for readers that take pointer and length, and the path of a fixture. MakeZip works through a
 * file in a scratch directory and returns only what was written there.
 */
#pragma once
// Test helpers: ZIP archives built at run time with libzip (members stored in the given order).
#include <stdlib.h>
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/scratch_dir.h"

namespace quorvel::testing {

using Members = std::vector<std::pair<std::string, std::string>>;

inline std::string MakeZip(const Members& members) {
  ScratchDir dir;
  std::string path = dir.path() + "/archive.zip";
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) throw std::runtime_error("zip_open failed");
  for (const auto& [name, data] : members) {
    // The final 0 leaves the buffer with the caller: libzip reads it as late as zip_close, so
    // members must live until then.
    zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
    if (!src || zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) throw std::runtime_error("zip_file_add failed");
  }
  if (zip_close(za) != 0) throw std::runtime_error("zip_close failed");
  return ReadText(path);
}

inline const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

inline std::string Fixture(const std::string& relative) { return std::string(QUORVEL_FIXTURES) + "/" + relative; }

}  // namespace quorvel::testing
