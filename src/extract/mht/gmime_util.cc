/*
 * Wraps the gmime calls for start-up, header lookup, Content-Type parsing and reading a stream
 * into a string. Parsing collects gmime's warnings through a callback, so the caller gets the
 * parsed type and the complaints about it together.
 */
#include "extract/mht/gmime_util.h"

#include <fmt/format.h>

#include <memory>
#include <mutex>

namespace quorvel::extract::mht {
namespace {

// user_data is the problems vector that ParseContentType registers; warnings with other codes are
// dropped.
void CollectWarning(gint64, GMimeParserWarning code, const gchar* item, gpointer user_data) {
  auto* problems = static_cast<std::vector<std::string>*>(user_data);
  if (code == GMIME_WARN_INVALID_CONTENT_TYPE || code == GMIME_WARN_INVALID_PARAMETER) {
    problems->push_back(fmt::format("invalid Content-Type \"{}\"", item ? item : ""));
  }
}

struct OptionsFree {
  void operator()(GMimeParserOptions* o) const { g_mime_parser_options_free(o); }
};

}  // namespace

void EnsureGmime() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

std::string Header(GMimeObject* object, const char* name) {
  const char* value = g_mime_object_get_header(object, name);
  // gmime returns null for an absent header, which must not reach the std::string constructor.
  return value ? value : "";
}

ParsedContentType ParseContentType(const std::string& value) {
  ParsedContentType parsed;
  std::unique_ptr<GMimeParserOptions, OptionsFree> options(g_mime_parser_options_new());
  g_mime_parser_options_set_warning_callback(options.get(), CollectWarning, &parsed.problems);
  parsed.type = GRef<GMimeContentType>(g_mime_content_type_parse(options.get(), value.c_str()));
  return parsed;
}

std::string ReadStream(GMimeStream* stream) {
  std::string out;
  if (stream == nullptr) return out;
  // The stream may stand at its end after being written, so it is rewound first.
  g_mime_stream_reset(stream);
  char buf[65536];
  for (;;) {
    gssize n = g_mime_stream_read(stream, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace quorvel::extract::mht
