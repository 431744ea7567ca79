#pragma once
// Read access to ZIP packages (OOXML, OFD, EPUB) on libzip, bounded against hostile archives:
// an archive with more than kMaxMembers members, a member that inflates past kMaxMemberBytes, or
// members that together inflate past kMaxArchiveBytes raise ExtractFailure("file issue").
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "extract/util/text_result.h"
#include "util/base/error.h"

namespace quorvel::extract::zip {

inline constexpr std::uint64_t kMaxMembers = 100000;
inline constexpr std::uint64_t kMaxMemberBytes = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kMaxArchiveBytes = std::uint64_t{512} << 20;

class Member;

class Archive {
 public:
  // Opens the regular file at path; the error is libzip's text (or the system's for open).
  static Expected<std::unique_ptr<Archive>> Open(const std::string& path);
  // Opens an archive held in memory; the bytes are kept by the archive.
  static Expected<std::unique_ptr<Archive>> FromBytes(std::vector<std::uint8_t> bytes);
  static Expected<std::unique_ptr<Archive>> FromBytes(const std::uint8_t* data, std::size_t size);
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // Members in the archive's own (central directory) order.
  std::size_t size() const { return count_; }
  // The member's name as stored (raw bytes, no charset conversion).
  std::string Name(std::size_t index) const;
  // The index of the member with exactly this name (the first one when several share it).
  std::optional<std::size_t> Find(const std::string& name) const;
  // Opens a member for reading; the error is libzip's text.
  Expected<std::unique_ptr<Member>> OpenMember(std::size_t index);

 private:
  friend class Member;
  Archive(::zip_t* za, std::vector<std::uint8_t> bytes);
  static Expected<std::unique_ptr<Archive>> Adopt(::zip_t* za, std::vector<std::uint8_t> bytes);

  ::zip_t* za_;
  std::vector<std::uint8_t> bytes_;  // backing store of an in-memory archive
  std::size_t count_ = 0;
  std::uint64_t inflated_ = 0;  // bytes read from all members so far
};

// One open member. Reading past the size bounds raises ExtractFailure("file issue").
class Member {
 public:
  ~Member();
  Member(const Member&) = delete;
  Member& operator=(const Member&) = delete;

  // Up to cap bytes into buf; 0 at the end; the error is libzip's text (for example a CRC error).
  Expected<std::size_t> Read(char* buf, std::size_t cap);
  // The rest of the member; on a read error, what was read before it together with the error.
  struct Whole {
    std::string bytes;
    std::string error;
  };
  Whole ReadAll();

 private:
  friend class Archive;
  Member(Archive* archive, ::zip_file_t* file) : archive_(archive), file_(file) {}
  Archive* archive_;
  ::zip_file_t* file_;
  std::uint64_t read_ = 0;
};

}  // namespace quorvel::extract::zip
