/*
 * Feeds a document to expat chunk by chunk and passes elements and text on to a handler. The
 * callbacks share one context, which tracks whether a text run is open and holds the first
 * exception a handler throws. A handler that throws or sets done stops the parser, and the loop
 * then rethrows or returns normally. The name and attribute helpers work on expat's own strings
 * without copying.
 */
#include "extract/util/xml/expat_walk.h"

#include <expat.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

namespace quorvel::extract::xml {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

struct Context {
  XML_Parser parser;
  XmlEvents& events;
  bool in_text = false;
  bool saw_element = false;
  std::exception_ptr failure;  // never let an exception cross expat's C frames
};

template <typename F>
void Guard(Context* ctx, F&& f) {
  // Expat may still deliver a few callbacks after XML_StopParser, so events after a failure or
  // done are dropped here.
  if (ctx->failure || ctx->events.done) return;
  try {
    f();
  } catch (...) {
    ctx->failure = std::current_exception();
  }
  if (ctx->failure || ctx->events.done) XML_StopParser(ctx->parser, XML_FALSE);
}

void OnStart(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto* ctx = static_cast<Context*>(data);
  ctx->in_text = false;
  ctx->saw_element = true;
  Guard(ctx, [&] { ctx->events.Start(LocalName(name), attrs); });
}

void OnEnd(void* data, const XML_Char* name) {
  auto* ctx = static_cast<Context*>(data);
  ctx->in_text = false;
  Guard(ctx, [&] { ctx->events.End(LocalName(name)); });
}

void OnText(void* data, const XML_Char* s, int len) {
  auto* ctx = static_cast<Context*>(data);
  // The flag is read before it is set: "a&amp;b" arrives as "a", "&" and "b", with continues
  // false, true and true.
  bool continues = ctx->in_text;
  ctx->in_text = true;
  Guard(ctx, [&] { ctx->events.Text(std::string_view(s, static_cast<std::size_t>(len)), continues); });
}

// Comments, processing instructions and CDATA boundaries end a run of character data.
void OnComment(void* data, const XML_Char*) { static_cast<Context*>(data)->in_text = false; }
void OnPi(void* data, const XML_Char*, const XML_Char*) { static_cast<Context*>(data)->in_text = false; }
void OnCdata(void* data) { static_cast<Context*>(data)->in_text = false; }

struct ParserFree {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

}  // namespace

XmlSource StringSource(std::string_view bytes) {
  // The position is shared because std::function can be copied; all copies advance one cursor. The
  // bytes themselves are only viewed and must outlive the source.
  auto pos = std::make_shared<std::size_t>(0);
  return [bytes, pos](char* buf, std::size_t cap) -> Expected<std::size_t> {
    std::size_t n = std::min(cap, bytes.size() - *pos);
    std::memcpy(buf, bytes.data() + *pos, n);
    *pos += n;
    return n;
  };
}

std::string_view LocalName(std::string_view name) {
  // "a:b:c" gives "c"; a name without a colon is returned whole.
  auto colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view AttrValue(const char** attrs, std::string_view local) {
  for (const char** a = attrs; a && a[0]; a += 2)
    if (LocalName(a[0]) == local) return a[1];
  return {};
}

Expected<void> Walk(const XmlSource& source, XmlEvents& events) {
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
  if (!parser) throw std::bad_alloc();
  Context ctx{parser.get(), events, false, false, nullptr};
  XML_SetUserData(parser.get(), &ctx);
  XML_SetElementHandler(parser.get(), OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser.get(), OnText);
  XML_SetCommentHandler(parser.get(), OnComment);
  XML_SetProcessingInstructionHandler(parser.get(), OnPi);
  XML_SetCdataSectionHandler(parser.get(), OnCdata, OnCdata);

  for (;;) {
    // The source writes straight into expat's own buffer, so each XML_GetBuffer is followed by
    // XML_ParseBuffer with the number of bytes written.
    void* buf = XML_GetBuffer(parser.get(), static_cast<int>(kChunk));
    if (!buf) throw std::bad_alloc();
    auto n = source(static_cast<char*>(buf), kChunk);
    if (!n) return tl::unexpected(n.error());
    // Zero bytes mean the end, so a source must not return 0 while more is to come. The final
    // empty call lets expat report an unfinished document.
    bool last = *n == 0;
    XML_Status status = XML_ParseBuffer(parser.get(), static_cast<int>(*n), last);
    // A stopped parser also reports XML_STATUS_ERROR, so the handler's exception and done are
    // checked first; otherwise a deliberate stop would come back as a syntax error.
    if (ctx.failure) std::rethrow_exception(ctx.failure);
    if (events.done) return {};
    if (status == XML_STATUS_ERROR) {
      XML_Error code = XML_GetErrorCode(parser.get());
      if (code == XML_ERROR_NO_ELEMENTS && !ctx.saw_element) return {};
      return Fail(fmt::format("XML syntax error on line {}: {}", XML_GetCurrentLineNumber(parser.get()),
                              XML_ErrorString(code)));
    }
    if (last) return {};
  }
}

}  // namespace quorvel::extract::xml
