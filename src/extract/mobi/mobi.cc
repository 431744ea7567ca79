#include "extract/mobi/mobi.h"

#include <fmt/format.h>

#include "extract/html/html.h"
#include "extract/mobi/book.h"
#include "extract/util/file_bytes.h"

namespace quorvel::extract::mobi {

std::string ConvertText(const std::string& path) {
  auto bytes = ReadFileBytes(path);
  if (!bytes)
    throw ExtractFailure::Outcome(fmt::format("error opening '{}' from archive: {}", path, bytes.error().text));
  return Mobi2Text(ByteReader(*bytes));
}

std::string Mobi2Text(ByteReader file) {
  mobiBook book = ValueOrOutcome(mobiOpen(file));
  std::string text = html::StripText(ValueOrOutcome(book.Markup()));
  // A cut inside a multi-byte character is repaired by the dispatcher's clean-up.
  if (text.size() > kMobiTextLimit) text.resize(kMobiTextLimit);
  return text;
}

}  // namespace quorvel::extract::mobi
