/*
 * Chooses the client by extension: "a.PDF" and also "a.xpdf" go to vellumd, a path for which no
 * extension is found to gleand.
 */
#include "extract/remote/remote.h"

#include "util/common/file_ext.h"

namespace quorvel::extract::remote {

bool IsPdfPath(std::string_view path) {
  const auto ext = common::FileExtLower(path);
  return ext && ext->size() > 2 && ext->ends_with("pdf");
}

ExtractResult ExtractWith(otherdoc::Client& documents, pdf::Client& pdfs, const std::string& path) {
  return IsPdfPath(path) ? pdfs.Extract(path) : documents.Extract(path);
}

}  // namespace quorvel::extract::remote
