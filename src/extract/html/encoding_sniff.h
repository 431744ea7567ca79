#pragma once
// The encoding of an HTML document as a browser determines it before parsing: a byte order mark,
// then the charset of the transport's Content-Type, then a <meta> declaration in the first 1024
// bytes, else the default windows-1252.
#include <string>
#include <string_view>

namespace quorvel::extract::html {

struct SniffedEncoding {
  std::string name;      // an encoding name of encode::LookupEncodingLabel
  bool certain = false;  // from a byte order mark or the transport, not a guess or a <meta>
};

SniffedEncoding SniffHtmlEncoding(std::string_view bytes, std::string_view transport_charset);

// The charset label a <meta content="..."> value names, or empty.
std::string CharsetFromMetaContent(std::string_view content);

}  // namespace quorvel::extract::html
