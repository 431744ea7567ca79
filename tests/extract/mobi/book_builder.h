#pragma once
// Test helper: small MOBI books assembled in memory, for structural cases the fixture books
// do not have.
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::extract::mobi::testing {

struct BookLayout {
  std::uint16_t compression = 1;
  std::vector<std::string> text_records;
  std::vector<std::string> tail_records;  // after the text records; none means one end record
  std::int64_t first_non_book = -1;       // -1: the record after the text records
  std::uint16_t first_content = 1;
  std::uint16_t extra_flags = 0;
  std::uint32_t header_length = 232;
  bool pad_header = true;  // write the bytes of a header longer than 232
  std::string exth;        // raw EXTH bytes; sets the EXTH flag when not empty
};

inline void PutBe(std::string& s, std::size_t at, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i, v >>= 8) s[at + i] = static_cast<char>(v & 0xFF);
}

inline std::string Be(std::uint64_t v, int bytes) {
  std::string s(bytes, '\0');
  PutBe(s, 0, v, bytes);
  return s;
}

inline std::string BuildBook(const BookLayout& layout) {
  std::string r0(16, '\0');
  PutBe(r0, 0, layout.compression, 2);
  std::string mobi(232, '\xff');
  mobi.replace(0, 4, "MOBI");
  PutBe(mobi, 4, layout.header_length, 4);
  std::int64_t first_non_book =
      layout.first_non_book >= 0 ? layout.first_non_book : static_cast<std::int64_t>(layout.text_records.size() + 1);
  PutBe(mobi, 64, static_cast<std::uint64_t>(first_non_book), 4);
  PutBe(mobi, 112, layout.exth.empty() ? 0 : 0x40, 4);
  PutBe(mobi, 176, layout.first_content, 2);
  PutBe(mobi, 224, layout.extra_flags, 4);
  r0 += mobi;
  if (layout.pad_header && layout.header_length > 232) r0 += std::string(layout.header_length - 232, '\0');
  r0 += layout.exth;

  std::vector<std::string> records{r0};
  for (const auto& r : layout.text_records) records.push_back(r);
  if (layout.tail_records.empty()) {
    records.push_back("\xe9\x8e\r\n");
  } else {
    for (const auto& r : layout.tail_records) records.push_back(r);
  }
  std::string file(78, '\0');
  PutBe(file, 76, records.size(), 2);
  std::size_t offset = 78 + 8 * records.size() + 2;
  for (const auto& r : records) {
    file += Be(offset, 4) + Be(0, 4);
    offset += r.size();
  }
  file += std::string(2, '\0');
  for (const auto& r : records) file += r;
  return file;
}

}  // namespace quorvel::extract::mobi::testing
