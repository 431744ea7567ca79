/*
 * Copies a message line by line and shortens the Content-Type and Content-Disposition fields that
 * exceed a byte limit. The scan does not stop at the blank line after the headers, so the headers
 * of parts inside the body are covered too.
 */
#include "extract/mht/header_guard.h"

namespace quorvel::extract::mht {
namespace {

// Only the line is folded to lower case, so the prefix must be given in lower case.
bool StartsWithNoCase(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The line from `at`, its end of line included.
std::string_view LineAt(std::string_view s, std::size_t at) {
  std::size_t nl = s.find('\n', at);
  return s.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at + 1);
}

std::string_view LineEnding(std::string_view line) {
  if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n") return "\r\n";
  if (!line.empty() && line.back() == '\n') return "\n";
  return "";
}

}  // namespace

std::string ShortenParameterFields(std::string_view message, std::size_t max_bytes) {
  std::string out;
  out.reserve(message.size());
  std::size_t at = 0;
  while (at < message.size()) {
    std::string_view line = LineAt(message, at);
    if (!StartsWithNoCase(line, "content-type:") && !StartsWithNoCase(line, "content-disposition:")) {
      out.append(line);
      at += line.size();
      continue;
    }
    // The whole field: its first line and the continuation lines after it.
    std::size_t start = at;
    at += line.size();
    // A line that starts with a blank or tab continues the field above it.
    while (at < message.size() && (message[at] == ' ' || message[at] == '\t')) {
      line = LineAt(message, at);
      at += line.size();
    }
    std::string_view field = message.substr(start, at - start);
    if (field.size() <= max_bytes) {
      out.append(field);
      continue;
    }
    // Cut before the last parameter that does not fit whole, then end the field's line.
    std::string_view kept = field.substr(0, max_bytes);
    std::size_t semicolon = kept.rfind(';');
    // With max_bytes 20, "Content-Type: a/b; c=d; e=f" is first cut to "Content-Type: a/b; c" and
    // then, at the semicolon, to "Content-Type: a/b". Without a semicolon the plain byte cut
    // stands.
    if (semicolon != std::string_view::npos) kept = kept.substr(0, semicolon);
    while (!kept.empty() && (kept.back() == ' ' || kept.back() == '\t' || kept.back() == '\r' || kept.back() == '\n')) {
      kept.remove_suffix(1);
    }
    out.append(kept);
    // Here line is the last line of the field, so the shortened field keeps that line's ending; a
    // newline is added if it had none, or the next field would run into this one.
    out.append(LineEnding(line).empty() ? "\n" : LineEnding(line));
  }
  return out;
}

}  // namespace quorvel::extract::mht
