#pragma once
// The one bounds-checked view through which extractors read file data. Every offset and length
// taken from a file is checked here before use; a violation raises ExtractFailure("file issue"),
// so nothing read from a file can make an extractor read outside its buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "extract/util/text_result.h"

namespace quorvel::extract {

class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  explicit ByteReader(const std::vector<std::uint8_t>& v) : data_(v.data()), size_(v.size()) {}
  explicit ByteReader(std::string_view s)
      : data_(reinterpret_cast<const std::uint8_t*>(s.data())), size_(s.size()) {}

  std::size_t size() const { return size_; }
  std::size_t pos() const { return pos_; }
  std::size_t remaining() const { return size_ - pos_; }
  bool eof() const { return pos_ >= size_; }
  const std::uint8_t* data() const { return data_; }

  // Moves the cursor; a position past the end is a file issue.
  void Seek(std::size_t pos) {
    if (pos > size_) Violation();
    pos_ = pos;
  }
  void Skip(std::size_t n) {
    Need(n);
    pos_ += n;
  }

  std::uint8_t U8() { return static_cast<std::uint8_t>(Le(1)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Le(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Le(4)); }
  std::uint64_t U64() { return Le(8); }
  std::uint16_t U16Be() { return static_cast<std::uint16_t>(Be(2)); }
  std::uint32_t U32Be() { return static_cast<std::uint32_t>(Be(4)); }
  double F64() {
    std::uint64_t bits = U64();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }

  // n bytes from the cursor, moving past them.
  std::string_view Bytes(std::size_t n) {
    Need(n);
    std::string_view v(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return v;
  }

  // A checked sub-view [offset, offset + length) of the whole buffer; the cursor does not move.
  ByteReader Sub(std::size_t offset, std::size_t length) const {
    if (offset > size_ || length > size_ - offset) Violation();
    return ByteReader(data_ + offset, length);
  }

  // Little-endian values at an absolute offset, without moving the cursor.
  std::uint16_t U16At(std::size_t offset) const { return static_cast<std::uint16_t>(LeAt(offset, 2)); }
  std::uint32_t U32At(std::size_t offset) const { return static_cast<std::uint32_t>(LeAt(offset, 4)); }
  std::uint8_t U8At(std::size_t offset) const { return static_cast<std::uint8_t>(LeAt(offset, 1)); }
  std::uint16_t U16BeAt(std::size_t offset) const { return static_cast<std::uint16_t>(BeAt(offset, 2)); }
  std::uint32_t U32BeAt(std::size_t offset) const { return static_cast<std::uint32_t>(BeAt(offset, 4)); }

  // Checks that a count of items of a given size, taken from the file, fits in what is left, before
  // anything is allocated for them.
  void RequireFits(std::uint64_t count, std::uint64_t item_size) const {
    if (item_size != 0 && count > remaining() / item_size) Violation();
  }

  [[noreturn]] static void Violation() { throw ExtractFailure(kFileIssue); }

 private:
  void Need(std::size_t n) const {
    if (n > size_ - pos_) Violation();
  }
  std::uint64_t Le(std::size_t n) {
    std::uint64_t v = LeAt(pos_, n);
    pos_ += n;
    return v;
  }
  std::uint64_t Be(std::size_t n) {
    std::uint64_t v = BeAt(pos_, n);
    pos_ += n;
    return v;
  }
  std::uint64_t LeAt(std::size_t off, std::size_t n) const {
    if (off > size_ || n > size_ - off) Violation();
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(data_[off + i]) << (8 * i);
    return v;
  }
  std::uint64_t BeAt(std::size_t off, std::size_t n) const {
    if (off > size_ || n > size_ - off) Violation();
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | data_[off + i];
    return v;
  }

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t pos_ = 0;
};

}  // namespace quorvel::extract
