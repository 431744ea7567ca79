#pragma once
// What the dispatcher gives back for a document, and the one way a reader fails.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

#include "util/base/error.h"

namespace quorvel::extract {

// The text limit shared by all extractors (bytes of UTF-8 text).
inline constexpr std::size_t kTextLimit = 1200000;

// The dispatcher's answer: the text and an error text (empty on success). Readers never build
// it: they return their text or raise ExtractFailure.
struct TextResult {
  std::string text;
  std::string error;
};

// Every reader fails by raising this, in one of two ways the dispatcher reports differently:
// - an abort (the guards "file issue", "book loop issue", ..., a file that cannot be opened):
//   logged at error level as the path followed by the text, and answered with empty text;
// - an outcome (a damaged part, a reader process that timed out): answered with the text read so
//   far and not logged, as a reader's own result is.
class ExtractFailure : public std::runtime_error {
 public:
  explicit ExtractFailure(const std::string& message) : std::runtime_error(message) {}

  static ExtractFailure Outcome(const std::string& message, std::string text_so_far = {}) {
    ExtractFailure failure(message);
    failure.aborted_ = false;
    failure.text_so_far_ = std::move(text_so_far);
    return failure;
  }

  bool aborted() const { return aborted_; }
  const std::string& text_so_far() const { return text_so_far_; }

 private:
  bool aborted_ = true;
  std::string text_so_far_;
};

// A file without the compound-file signature (an abort with the text "ole: bad signature"): the
// dispatcher reads ".wps" files that raise it as Office Open XML instead.
class NotCompoundFile : public ExtractFailure {
 public:
  NotCompoundFile() : ExtractFailure("ole: bad signature") {}
};

// The value of a helper's expected result; its error ends the reader as an outcome with no text.
template <typename T>
T ValueOrOutcome(Expected<T> result) {
  if (!result) throw ExtractFailure::Outcome(result.error().text);
  return std::move(*result);
}

inline void ValueOrOutcome(const Expected<void>& result) {
  if (!result) throw ExtractFailure::Outcome(result.error().text);
}

// The value of a helper's expected result; its error aborts the reader.
template <typename T>
T ValueOrAbort(Expected<T> result) {
  if (!result) throw ExtractFailure(result.error().text);
  return std::move(*result);
}

inline constexpr const char* kFileIssue = "file issue";

}  // namespace quorvel::extract
