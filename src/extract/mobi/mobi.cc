#include "extract/mobi/mobi.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "extract/html/html.h"
#include "extract/mobi/book.h"
#include "extract/util/file_bytes.h"

namespace quorvel::extract::mobi {
namespace {

// Names the first damaged record; a book with many damaged records says how many more.
std::string DamageText(const std::vector<std::uint64_t>& records) {
  if (records.size() == 1) return fmt::format("record {}: {}", records.front(), kFileIssue);
  return fmt::format("record {} and {} more: {}", records.front(), records.size() - 1, kFileIssue);
}

}  // namespace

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
  if (!book.damagedRecords.empty()) throw ExtractFailure::Outcome(DamageText(book.damagedRecords), std::move(text));
  return text;
}

}  // namespace quorvel::extract::mobi
