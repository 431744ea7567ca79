#include "pdf_text.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

namespace quorvel::vellumd {
namespace {

// poppler's own complaints about damaged files are noise on standard error.
void Quiet(const std::string&, void*) {}

std::once_flag quiet_once;
// One document at a time: poppler's global state is not relied on to be thread-safe.
std::mutex poppler_mu;

}  // namespace

PdfTextResult PdfText(const std::string& path, std::size_t max_size) {
  std::call_once(quiet_once, [] { poppler::set_debug_error_function(&Quiet, nullptr); });
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {"", "open " + path + ": " + std::strerror(errno)};
  if (!S_ISREG(st.st_mode)) return {"", "open " + path + ": not a regular file"};

  std::lock_guard lk(poppler_mu);
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
  if (!doc) return {"", "open " + path + ": not a readable PDF file"};
  if (doc->is_locked()) return {"", "open " + path + ": the document is encrypted"};

  PdfTextResult result;
  const int pages = doc->pages();
  for (int i = 0; i < pages && result.text.size() <= max_size; ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    if (!page) continue;
    const poppler::byte_array utf8 = page->text().to_utf8();
    if (i > 0) result.text.push_back('\n');
    result.text.append(utf8.data(), utf8.size());
  }
  return result;
}

}  // namespace quorvel::vellumd
