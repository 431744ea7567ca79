#include "extract/convert/convert.h"

#include <exception>

#include "extract/convert/dispatch.h"
#include "extract/convert/extension.h"
#include "extract/convert/fix_utf.h"
#include "extract/convert/memory_release.h"
#include "util/log/log.h"

namespace quorvel::extract::convert {
namespace {

// Word binary reader's error for a file without the compound-file signature.
constexpr std::string_view kNotCompound = "bad signature";

TextResult Extract(const Route& route, const std::string& path) {
  TextResult result = RunExtractor(route.extractor, path);
  if (route.ooxml_if_not_compound && result.error.find(kNotCompound) != std::string::npos)
    result = RunExtractor(Extractor::kDocx, path);
  return result;
}

// Every failure an extractor raises ends the extraction as an error carrying its text.
TextResult ExtractGuarded(const std::string& path) {
  try {
    return Extract(ChooseRoute(FileExtension(path), path), path);
  } catch (const std::exception& e) {
    LOGE(path, e.what());
    return {"", e.what()};
  } catch (...) {
    constexpr const char* kUnknown = "unknown failure";
    LOGE(path, kUnknown);
    return {"", kUnknown};
  }
}

}  // namespace

TextResult GetText(const std::string& path) {
  TextResult result = ExtractGuarded(path);
  // Cleaning can itself run out of memory on a huge text; that is a failure like any other.
  try {
    result.text = CleanText(result.text);
  } catch (const std::exception& e) {
    LOGE(path, e.what());
    result = {"", e.what()};
  }
  ReleaseFreedMemory();
  return result;
}

}  // namespace quorvel::extract::convert
