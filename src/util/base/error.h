#pragma once
// Expected failures travel as tl::expected<T, Error>; their text goes up unchanged into replies.
// A store failure, which abandons the caller's whole operation, is thrown as StoreError and caught
// at the request boundary or at the top of a task.
#include <stdexcept>
#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace quorvel {

struct Error {
  std::string text;
  Error() = default;
  explicit Error(std::string t) : text(std::move(t)) {}
  const std::string& what() const { return text; }
};

template <typename T>
using Expected = tl::expected<T, Error>;

inline tl::unexpected<Error> Fail(std::string text) { return tl::unexpected<Error>(Error(std::move(text))); }

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quorvel
