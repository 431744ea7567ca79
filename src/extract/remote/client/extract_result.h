#pragma once
// What a call to one of the extraction services gives back: the text, a result code and, unless
// the code is ExtractOk, the error's text.
#include <string>

namespace quorvel::extract::remote::client {

// The service answered without reporting a failure; the text may be empty.
inline constexpr int ExtractOk = 0;
// The service could not be reached or did not answer in time; it has been started again.
inline constexpr int ExtractTransportError = 10;
// The service reported a failure; the text it returned (possibly partial) is passed on.
inline constexpr int ExtractServiceError = 11;

struct ExtractResult {
  std::string text;
  int code = ExtractOk;
  std::string error;  // empty when code is ExtractOk

  bool HasError() const { return code != ExtractOk; }
};

}  // namespace quorvel::extract::remote::client
