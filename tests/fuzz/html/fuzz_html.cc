// Any bytes given to the HTML extractor (charset detection and conversion, nesting cap, gumbo,
// text walk) and to the web-encoding sniffer give text, never a crash, hang or unbounded
// allocation.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "extract/encode/web_encoding.h"
#include "extract/html/encoding_sniff.h"
#include "extract/html/html.h"
#include "extract/html/html_to_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  quorvel::extract::html::StripText(bytes);
  quorvel::extract::html::HtmlToText(bytes, {.text_only = false});
  auto sniffed = quorvel::extract::html::SniffHtmlEncoding(bytes, "");
  (void)quorvel::extract::encode::DecodeWebEncoding(bytes, sniffed.name);
  return 0;
}
