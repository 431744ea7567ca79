#include "extract/convert/convert.h"

#include <exception>

#include "extract/convert/answer.h"
#include "extract/convert/dispatch.h"
#include "extract/convert/extension.h"
#include "extract/convert/fix_utf.h"
#include "extract/convert/memory_release.h"
#include "util/log/log.h"

namespace quorvel::extract::convert {
namespace {

// A ".wps" file that is no compound file is read as Office Open XML instead.
std::string Extract(const Route& route, const std::string& path) {
  try {
    return RunExtractor(route.extractor, path);
  } catch (const NotCompoundFile& failure) {
    if (!route.ooxml_if_not_compound) throw;
    LOGE(path, failure.what());
  }
  return RunExtractor(Extractor::kDocx, path);
}

// The text of the document, cleaned; never raises.
TextResult ExtractAndClean(const std::string& path) {
  TextResult result = Answer(path, [&] { return Extract(ChooseRoute(FileExtension(path), path), path); });
  // Cleaning can itself run out of memory on a huge text; that is a failure like any other.
  try {
    CleanTextInPlace(result.text);
  } catch (const std::exception& e) {
    LOGE(path, e.what());
    result = {"", e.what()};
  }
  return result;
}

}  // namespace

TextResult GetText(const std::string& path) {
  TextResult result = ExtractAndClean(path);
  ReleaseFreedMemory();
  return result;
}

}  // namespace quorvel::extract::convert
