#pragma once
// HTML to plain text on the gumbo parser. Link targets are always left out (link texts stay);
// tables come out cell after cell, without layout.
#include <string>
#include <string_view>

namespace quorvel::extract::html {

struct TextOptions {
  // Drops the decorations: headings underlined, "*strong*", "_emphasis_", "* " before list items.
  bool text_only = true;
};

// The readable text of a UTF-8 HTML document (invalid UTF-8 reads as U+FFFD). Blocks and line
// breaks are separated by line feeds; white space elsewhere collapses as a browser shows it.
std::string HtmlToText(std::string_view html, const TextOptions& options);

}  // namespace quorvel::extract::html
