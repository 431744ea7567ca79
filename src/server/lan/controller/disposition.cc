/*
 * Builds two forms of the file name in one pass over its bytes. A two-byte "é" becomes "__" in the
 * fallback and "%C3%A9" in the encoded form.
 */
#include "server/lan/controller/disposition.h"

#include <cstdio>

namespace quorvel::server::lan::controller {
namespace {

// The percent sign, the single quote and the asterisk are left out, as they have a meaning of
// their own in the encoded form.
bool IsAttrChar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '&': case '+': case '-': case '.': case '^': case '_': case '`': case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string AttachmentDisposition(std::string_view file_name) {
  std::string fallback, encoded;
  for (const char ch : file_name) {
    // Where char is signed, 0xC3 without this cast would print as eight hex digits and be cut to
    // "%FF".
    const auto c = static_cast<unsigned char>(ch);
    fallback += (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') ? ch : '_';
    if (IsAttrChar(c)) {
      encoded += ch;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      encoded += hex;
    }
  }
  return "attachment; filename=\"" + fallback + "\"; filename*=UTF-8''" + encoded;
}

}  // namespace quorvel::server::lan::controller
