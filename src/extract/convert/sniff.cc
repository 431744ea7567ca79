/*
 * Detects a file's type from its content with libmagic and translates the MIME type into an
 * extension. Each thread builds its detector on its first call and reuses it; a failure to load is
 * kept and returned by that thread's later calls. A type without a row in the table is still a
 * success, with its MIME type set and the extension empty.
 */
#include "extract/convert/sniff.h"

#include <magic.h>

namespace quorvel::extract::convert {
namespace {

struct MimeExtension {
  std::string_view mime, ext;
};

// The detector's MIME types and the extensions the dispatcher compares with.
constexpr MimeExtension kMimeExtensions[] = {
    {"text/rtf", ".rtf"},
    {"application/msword", ".doc"},
    {"application/vnd.ms-excel", ".xls"},
    {"application/vnd.ms-powerpoint", ".ppt"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", ".docx"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ".xlsx"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation", ".pptx"},
};

// A magic_t may not be shared between threads, and loading the database costs milliseconds, so
// each thread keeps its own for its lifetime.
class Detector {
 public:
  // MAGIC_MIME_TYPE leaves out the charset, so the answer can equal a table entry; MAGIC_ERROR
  // turns a file that cannot be opened into an error instead of a description.
  Detector() : magic_(magic_open(MAGIC_MIME_TYPE | MAGIC_SYMLINK | MAGIC_ERROR | MAGIC_NO_CHECK_COMPRESS)) {
    if (magic_ == nullptr) {
      load_error_ = "magic_open failed";
    } else if (magic_load(magic_, nullptr) != 0) {
      const char* e = magic_error(magic_);
      load_error_ = e ? e : "magic_load failed";
    }
  }
  ~Detector() {
    if (magic_ != nullptr) magic_close(magic_);
  }
  // A copy would close the same handle twice.
  Detector(const Detector&) = delete;
  Detector& operator=(const Detector&) = delete;

  Expected<std::string> MimeOf(const std::string& path) {
    if (!load_error_.empty()) return Fail(load_error_);
    const char* mime = magic_file(magic_, path.c_str());
    if (mime == nullptr) {
      const char* e = magic_error(magic_);
      return Fail(e ? e : "cannot detect the type of " + path);
    }
    // Copied because the returned buffer belongs to the handle and the next detection overwrites
    // it.
    return std::string(mime);
  }

 private:
  magic_t magic_;
  std::string load_error_;
};

}  // namespace

std::string_view ExtensionOfMime(std::string_view mime) {
  for (const auto& row : kMimeExtensions)
    if (row.mime == mime) return row.ext;
  return {};
}

Expected<Sniffed> SniffFile(const std::string& path) {
  thread_local Detector detector;
  auto mime = detector.MimeOf(path);
  if (!mime) return tl::unexpected(mime.error());
  Sniffed result;
  // Must come before the move below, which empties mime.
  result.ext = std::string(ExtensionOfMime(*mime));
  result.mime = std::move(*mime);
  return result;
}

}  // namespace quorvel::extract::convert
