#include "extract/html/html.h"

#include "extract/encode/convert_to_utf8.h"
#include "extract/html/html_to_text.h"
#include "extract/util/file_bytes.h"

namespace quorvel::extract::html {

TextResult StripText(std::string_view bytes) {
  // A failed conversion still gives the bytes as they were; the parser reads what it can.
  TextResult utf8 = encode::ConvertToUtf8(bytes);
  return {HtmlToText(utf8.text, TextOptions{.text_only = true}), ""};
}

TextResult ConvertText(const std::string& path) {
  auto bytes = ReadFileBytes(path);
  if (!bytes) return {"", bytes.error().text};
  return StripText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

}  // namespace quorvel::extract::html
