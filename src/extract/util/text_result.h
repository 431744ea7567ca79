#pragma once
// What every gleand extractor gives back, and how it fails.
#include <cstddef>
#include <stdexcept>
#include <string>

namespace quorvel::extract {

// The text limit shared by all extractors (bytes of UTF-8 text).
inline constexpr std::size_t kTextLimit = 1200000;

// An extractor returns its text and an error text (empty on success); a failing extractor may
// still deliver the text it got so far.
struct TextResult {
  std::string text;
  std::string error;
};

// Raised by an extractor to end the extraction with a message, for example the guard failures
// "file issue" or "book loop issue". The dispatcher catches it and reports its text.
class ExtractFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kFileIssue = "file issue";

}  // namespace quorvel::extract
