#include "extract/mobi/mobi.h"

#include <fmt/format.h>

#include "extract/html/html.h"
#include "extract/mobi/book.h"
#include "extract/util/file_bytes.h"

namespace quorvel::extract::mobi {

TextResult ConvertText(const std::string& path) {
  auto bytes = ReadFileBytes(path);
  if (!bytes) return {"", fmt::format("error opening '{}' from archive: {}", path, bytes.error().text)};
  return Mobi2Text(ByteReader(*bytes));
}

TextResult Mobi2Text(ByteReader file) {
  auto book = mobiOpen(file);
  if (!book) return {"", book.error().text};
  auto markup = book->Markup();
  if (!markup) return {"", markup.error().text};
  TextResult text = html::StripText(*markup);
  // A cut inside a multi-byte character is repaired by the dispatcher's clean-up.
  if (text.text.size() > kMobiTextLimit) text.text.resize(kMobiTextLimit);
  return {std::move(text.text), ""};
}

}  // namespace quorvel::extract::mobi
