/*
 * Reads ZIP archives through libzip while keeping count of what is inflated. The ways of opening
 * meet in Adopt, which takes over the handle and checks the number of members. Member::Read then
 * adds each read to the member's total and to one shared by the whole archive. A Member holds a
 * plain pointer to its Archive, so it must not be read after the archive is gone.
 */
#include "extract/util/zip/archive.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "extract/util/file_bytes.h"

namespace quorvel::extract::zip {
namespace {

std::string ErrorText(int code) {
  zip_error_t err;
  zip_error_init_with_code(&err, code);
  // The message belongs to err, so it is copied before err is finalised.
  std::string text = zip_error_strerror(&err);
  zip_error_fini(&err);
  return text;
}

}  // namespace

Archive::Archive(::zip_t* za, std::vector<std::uint8_t> bytes) : za_(za), bytes_(std::move(bytes)) {}

// The handle is discarded in the destructor body, before bytes_ is released, because libzip may
// still refer to that buffer.
Archive::~Archive() { zip_discard(za_); }

Expected<std::unique_ptr<Archive>> Archive::Adopt(::zip_t* za, std::vector<std::uint8_t> bytes) {
  // Ownership is taken first, so the throw below still discards the handle.
  std::unique_ptr<Archive> archive(new Archive(za, std::move(bytes)));
  zip_int64_t n = zip_get_num_entries(za, 0);
  if (n < 0 || static_cast<std::uint64_t>(n) > kMaxMembers) throw ExtractFailure(kFileIssue);
  archive->count_ = static_cast<std::size_t>(n);
  return archive;
}

Expected<std::unique_ptr<Archive>> Archive::Open(const std::string& path) {
  // A FIFO or device would block or never end: only regular files are opened.
  auto file = OpenRegularFile(path);
  if (!file) return tl::unexpected(file.error());
  // libzip takes a descriptor of its own on success; the opened file keeps and closes its own.
  const int handed = ::fcntl(file->fd.get(), F_DUPFD_CLOEXEC, 0);
  if (handed < 0) return Fail(std::strerror(errno));
  int code = 0;
  ::zip_t* za = zip_fdopen(handed, ZIP_RDONLY, &code);
  if (!za) {
    // On failure the descriptor still belongs to this function, so UniqueFd takes it over.
    const fs::UniqueFd refused(handed);
    return Fail(ErrorText(code));
  }
  return Adopt(za, {});
}

// The 0 passed to libzip leaves the buffer with the caller, so the vector has to live as long as
// the handle and ends up in the archive.
Expected<std::unique_ptr<Archive>> Archive::FromBytes(std::vector<std::uint8_t> bytes) {
  zip_error_t err;
  zip_error_init(&err);
  ::zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  if (!src) {
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    return Fail(text);
  }
  ::zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!za) {
    // An opened archive owns its source; only after a failed open must it be freed here.
    zip_source_free(src);
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    return Fail(text);
  }
  zip_error_fini(&err);
  return Adopt(za, std::move(bytes));  // the vector's buffer does not move with it
}

Expected<std::unique_ptr<Archive>> Archive::FromBytes(const std::uint8_t* data, std::size_t size) {
  return FromBytes(std::vector<std::uint8_t>(data, data + size));
}

std::string Archive::Name(std::size_t index) const {
  const char* name = zip_get_name(za_, index, ZIP_FL_ENC_RAW);
  return name ? name : "";
}

std::optional<std::size_t> Archive::Find(const std::string& name) const {
  zip_int64_t i = zip_name_locate(za_, name.c_str(), ZIP_FL_ENC_RAW);
  if (i < 0) return std::nullopt;
  return static_cast<std::size_t>(i);
}

Expected<std::unique_ptr<Member>> Archive::OpenMember(std::size_t index) {
  ::zip_file_t* file = zip_fopen_index(za_, index, 0);
  if (!file) return Fail(zip_strerror(za_));
  return std::unique_ptr<Member>(new Member(this, file));
}

Member::~Member() { zip_fclose(file_); }

Expected<std::size_t> Member::Read(char* buf, std::size_t cap) {
  zip_int64_t n = zip_fread(file_, buf, cap);
  if (n < 0) return Fail(zip_file_strerror(file_));
  auto got = static_cast<std::uint64_t>(n);
  read_ += got;
  archive_->inflated_ += got;
  // The totals are tested after the read, and reaching a bound exactly is allowed: a member of
  // 268435456 bytes passes, one byte more throws. Reading a member twice counts twice towards the
  // archive.
  if (read_ > kMaxMemberBytes || archive_->inflated_ > kMaxArchiveBytes) throw ExtractFailure(kFileIssue);
  return static_cast<std::size_t>(got);
}

Member::Whole Member::ReadAll() {
  Whole whole;
  char buf[64 * 1024];
  for (;;) {
    auto n = Read(buf, sizeof buf);
    if (!n) {
      // A read error keeps the bytes gathered so far, while a passed size bound throws out of here
      // and loses them.
      whole.error = n.error().text;
      break;
    }
    if (*n == 0) break;
    whole.bytes.append(buf, *n);
  }
  return whole;
}

}  // namespace quorvel::extract::zip
