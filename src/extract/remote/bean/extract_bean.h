#pragma once
// The request and reply of the document text extraction API (POST "/extract"), served by gleand
// and by the PDF service, and sent by scoutd to both.
#include <string>
#include <string_view>
#include <tuple>

#include "util/fields/field.h"

namespace quorvel::extract::remote::bean {

struct ExtractReq {
  std::string Path;  // full path of the document

  static constexpr auto Fields() { return std::tuple{fields::Make("Path", "path", &ExtractReq::Path)}; }
};

struct ExtractRes {
  std::string Str;        // the extracted text, also on failure
  int Status = 0;         // 0 success, 1 failure
  std::string ErrorInfo;  // the failure's text; empty on success

  static constexpr auto Fields() {
    return std::tuple{fields::Make("Str", "str", &ExtractRes::Str),
                      fields::Make("Status", "status", &ExtractRes::Status),
                      fields::Make("ErrorInfo", "error_info", &ExtractRes::ErrorInfo)};
  }
};

inline constexpr int kExtractOk = 0;
inline constexpr int kExtractFailed = 1;

// Decodes a request body leniently: the key "path" matches in any letter case and other keys are
// ignored; a body that is not a JSON object, or a path that is not a text, gives an empty path.
ExtractReq DecodeExtractReq(std::string_view body);

// The reply as JSON text with its keys in the order "str", "status", "error_info".
std::string EncodeExtractRes(const ExtractRes& res);

// Reads a reply leniently: missing or mistyped keys keep their defaults. False when the text is
// not a JSON object.
bool DecodeExtractRes(std::string_view body, ExtractRes& res);

}  // namespace quorvel::extract::remote::bean
