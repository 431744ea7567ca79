#include "pdf_text.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "extract/util/isolate/isolated_child.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

namespace quorvel::vellumd {
namespace {

// poppler's own complaints about damaged files are noise on standard error.
void Quiet(const std::string&, void*) {}

std::once_flag quiet_once;

}  // namespace

PdfTextResult PdfText(const std::string& path, std::size_t max_size) {
  std::call_once(quiet_once, [] { poppler::set_debug_error_function(&Quiet, nullptr); });
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {"", "open " + path + ": " + std::strerror(errno)};
  if (!S_ISREG(st.st_mode)) return {"", "open " + path + ": not a regular file"};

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

PdfTextResult PdfTextBounded(const std::string& path, std::size_t max_size, const extract::isolate::Budget& budget) {
  // Each document in a worker of its own: poppler's global state is then never shared between
  // documents, and a hostile one costs at most the budget.
  extract::TextResult r = extract::isolate::RunBounded(budget, [&] {
    PdfTextResult text = PdfText(path, max_size);
    return extract::TextResult{std::move(text.text), std::move(text.error)};
  });
  return {std::move(r.text), std::move(r.error)};
}

}  // namespace quorvel::vellumd
