/*
 * Finds an extractor's function in a table and calls it with the path. The functions share one
 * signature, path in and text out, so a module with other parameters is wrapped in a lambda.
 * Nothing is caught here: what a module throws goes straight to the caller.
 */
#include "extract/convert/extractor.h"

#include "extract/chm/chm.h"
#include "extract/doc/doc.h"
#include "extract/docx/docx.h"
#include "extract/encode/convert_to_utf8.h"
#include "extract/epub/epub.h"
#include "extract/html/html.h"
#include "extract/mht/mht.h"
#include "extract/mobi/mobi.h"
#include "extract/ofd/ofd.h"
#include "extract/ppt/ppt.h"
#include "extract/pptx/pptx.h"
#include "extract/txt/txt.h"
#include "extract/util/rtf/rtf.h"
#include "extract/xlx/xlx.h"
#include "extract/xlxs/xlxs.h"

namespace quorvel::extract::convert {
namespace {

using ExtractFn = std::string (*)(const std::string&);

// Reads first, then converts. A conversion error becomes an outcome that carries the converted
// text, so the caller can return both.
std::string PlainText(const std::string& path) {
  TextResult utf8 = encode::ConvertToUtf8(txt::ConvertText(path));
  if (!utf8.error.empty()) throw ExtractFailure::Outcome(utf8.error, std::move(utf8.text));
  // The move is needed: a member of a local is not moved implicitly on return.
  return std::move(utf8.text);
}

// fn is a plain function pointer, which cannot carry default arguments; a captureless lambda
// converts to it and lets chm::ConvertText use its default limits.
struct Wiring {
  Extractor extractor;
  ExtractFn fn;
};

// One line per extractor module.
constexpr Wiring kWired[] = {
    {Extractor::kRtf, rtf::StripRichTextFormat},
    {Extractor::kDoc, doc::ConvertText},
    {Extractor::kDocx, [](const std::string& p) { return docx::ConvertDocx(p); }},
    {Extractor::kXls, xlx::CovertText},
    {Extractor::kXlsx, xlxs::ConvertText},
    {Extractor::kPpt, ppt::ConvertText},
    {Extractor::kPptx, pptx::ConvertText},
    {Extractor::kOfd, ofd::ConvertText},
    {Extractor::kEpub, epub::ConvertText},
    {Extractor::kHtml, html::ConvertText},
    {Extractor::kMht, mht::ConvertText},
    {Extractor::kChm, [](const std::string& p) { return chm::ConvertText(p); }},
    {Extractor::kMobi, mobi::ConvertText},
    {Extractor::kText, PlainText},
};

ExtractFn Find(Extractor extractor) {
  for (const auto& w : kWired)
    if (w.extractor == extractor) return w.fn;
  return nullptr;
}

}  // namespace

std::string RunExtractor(Extractor extractor, const std::string& path) {
  const ExtractFn fn = Find(extractor);
  // Reached when an Extractor value has no row in kWired, so a new value without its line fails
  // here instead of calling a null pointer.
  if (fn == nullptr) throw ExtractFailure("no extractor for " + path);
  return fn(path);
}

}  // namespace quorvel::extract::convert
