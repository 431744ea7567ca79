#pragma once
// The character encodings of web content: encoding labels as HTML and MIME use them, resolved to
// one encoding name each (the labels of the WHATWG Encoding standard), and decoding to UTF-8.
#include <optional>
#include <string>
#include <string_view>

#include "util/base/error.h"

namespace quorvel::extract::encode {

// The encoding a label names ("gb2312" -> "GBK", "latin1" -> "windows-1252"), ignoring case and
// surrounding white space; none for an unknown label.
std::optional<std::string_view> LookupEncodingLabel(std::string_view label);

// Decodes bytes of a named encoding (a name LookupEncodingLabel gives) to UTF-8; invalid bytes
// become U+FFFD. An error when the encoding is unknown or the converter cannot be opened.
Expected<std::string> DecodeWebEncoding(std::string_view bytes, std::string_view encoding);

}  // namespace quorvel::extract::encode
