#include "extract/mht/mht.h"

#include <algorithm>

#include "extract/encode/web_encoding.h"
#include "extract/html/encoding_sniff.h"
#include "extract/html/html_to_text.h"
#include "extract/mht/base64.h"
#include "extract/mht/gmime_util.h"
#include "extract/mht/header_guard.h"
#include "extract/util/file_bytes.h"
#include "util/log/log.h"

namespace quorvel::extract::mht {
namespace {

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) out += (out.empty() ? "" : "; ") + s;
  return out;
}

// Some writers put a blank instead of a semicolon after a quoted parameter.
std::string RepairContentType(std::string value) {
  for (std::size_t at = 0; (at = value.find("\" ", at)) != std::string::npos; at += 2) value[at + 1] = ';';
  return value;
}

// The boundary of the message's Content-Type, retried once after the repair when the value does
// not parse. Empty when the message is no multipart.
Expected<std::string> Boundary(const std::string& content_type) {
  ParsedContentType parsed = ParseContentType(content_type);
  const char* boundary = g_mime_content_type_get_parameter(parsed.type.get(), "boundary");
  // gmime drops the parameters after a missing semicolon without a warning.
  bool failed = !parsed.problems.empty() ||
                (boundary == nullptr && content_type.find("\" ") != std::string::npos);
  if (failed) {
    LOGD("mht Content-Type:", content_type, " ", parsed.problems.empty() ? "parameters lost" : Join(parsed.problems));
    parsed = ParseContentType(RepairContentType(content_type));
    if (!parsed.problems.empty()) return Fail(Join(parsed.problems));
    boundary = g_mime_content_type_get_parameter(parsed.type.get(), "boundary");
  }
  return std::string(boundary ? boundary : "");
}

// The body of a part as the multipart reader gives it: quoted-printable decoded, base64
// decoded strictly (bad base64 is an error), anything else as it is.
Expected<std::string> PartBody(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (content == nullptr) return std::string();
  GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(content);
  if (encoding == GMIME_CONTENT_ENCODING_BASE64) {
    return DecodeBase64(ReadStream(g_mime_data_wrapper_get_stream(content)));
  }
  if (encoding != GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE) {
    return ReadStream(g_mime_data_wrapper_get_stream(content));
  }
  GRef<GMimeStream> decoded(g_mime_stream_mem_new());
  if (g_mime_data_wrapper_write_to_stream(content, decoded.get()) < 0) {
    return Fail("quoted-printable: cannot decode part");
  }
  return ReadStream(decoded.get());
}

bool IsHtmlPart(const std::string& content_type) {
  return content_type == "text/html" || content_type.rfind("text/html;", 0) == 0;
}

// The text of one text/html part, brought to UTF-8 unless it is UTF-8 or only guessed to be
// windows-1252 (then it stays as it is).
Expected<std::string> HtmlPartText(GMimeObject* part, const std::string& body) {
  const char* charset =
      g_mime_content_type_get_parameter(g_mime_object_get_content_type(part), "charset");
  html::SniffedEncoding enc = html::SniffHtmlEncoding(body, charset ? charset : "");
  std::string utf8;
  if (enc.name == "UTF-8" || (enc.name == "windows-1252" && !enc.certain)) {
    utf8 = body;
  } else {
    auto decoded = encode::DecodeWebEncoding(body, enc.name);
    if (!decoded) return tl::unexpected(decoded.error());
    utf8 = std::move(*decoded);
  }
  return html::HtmlToText(utf8, html::TextOptions{.text_only = false});
}

}  // namespace

std::string ConvertBytes(const std::uint8_t* raw, std::size_t raw_size) {
  EnsureGmime();
  const std::string guarded =
      ShortenParameterFields(std::string_view(reinterpret_cast<const char*>(raw), raw_size));
  const char* data = guarded.data();
  std::size_t size = guarded.size();
  GRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(data, size));
  GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  GRef<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
  if (!message) throw ExtractFailure::Outcome("mht: not a mail message");
  gint64 headers_end = g_mime_parser_get_headers_end(parser.get());

  GMimeObject* top = g_mime_message_get_mime_part(message.get());
  const std::string boundary = ValueOrOutcome(Boundary(top ? Header(top, "Content-Type") : ""));
  if (boundary.empty()) return "";

  // The body read again as a multipart with exactly that boundary, whatever the media type said.
  GRef<GMimeContentType> type(g_mime_content_type_new("multipart", "mixed"));
  g_mime_content_type_set_parameter(type.get(), "boundary", boundary.c_str());
  char* encoded = g_mime_content_type_encode(type.get(), nullptr);
  std::string wrapped = std::string("Content-Type:") + encoded;
  g_free(encoded);
  if (headers_end >= 0 && static_cast<std::uint64_t>(headers_end) <= size) {
    wrapped.append(data + headers_end, size - static_cast<std::size_t>(headers_end));
  } else {
    wrapped += "\n";
  }
  GRef<GMimeStream> body_stream(g_mime_stream_mem_new_with_buffer(wrapped.data(), wrapped.size()));
  GRef<GMimeParser> body_parser(g_mime_parser_new_with_stream(body_stream.get()));
  GRef<GMimeObject> multipart(g_mime_parser_construct_part(body_parser.get(), nullptr));
  if (!multipart || !GMIME_IS_MULTIPART(multipart.get())) return "";

  std::string text;
  auto* parts = GMIME_MULTIPART(multipart.get());
  int count = g_mime_multipart_get_count(parts);
  for (int i = 0; i < count; ++i) {
    GMimeObject* part = g_mime_multipart_get_part(parts, i);
    if (!GMIME_IS_PART(part)) continue;  // nested multiparts and messages are passed over
    const std::string body = ValueOrOutcome(PartBody(GMIME_PART(part)));
    if (!IsHtmlPart(Header(part, "Content-Type"))) continue;
    text += ValueOrOutcome(HtmlPartText(part, body));
  }
  return text;
}

std::string ConvertText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ValueOrAbort(ReadFileBytes(path));
  return ConvertBytes(bytes.data(), bytes.size());
}

}  // namespace quorvel::extract::mht
