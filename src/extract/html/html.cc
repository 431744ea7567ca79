#include "extract/html/html.h"

#include "extract/encode/convert_to_utf8.h"
#include "extract/html/html_to_text.h"
#include "extract/util/file_bytes.h"

namespace quorvel::extract::html {

std::string StripText(std::string_view bytes) {
  // A failed conversion still gives the bytes as they were; the parser reads what it can.
  TextResult utf8 = encode::ConvertToUtf8(bytes);
  return HtmlToText(utf8.text, TextOptions{.text_only = true});
}

std::string ConvertText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ValueOrOutcome(ReadFileBytes(path));
  return StripText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace quorvel::extract::html
