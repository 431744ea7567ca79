/*
 * Runs a reader and turns whatever it returns or throws into a TextResult, so no exception reaches
 * the caller.
 */
#include "extract/convert/answer.h"

#include <exception>

#include "util/log/log.h"

namespace quorvel::extract::convert {
namespace {

// Copies text into the result while the exception that owns it is still alive in the handler.
TextResult Aborted(const std::string& path, const char* text) {
  LOGE(path, text);
  return {"", text};
}

}  // namespace

TextResult Answer(const std::string& path, const std::function<std::string()>& read) {
  try {
    return {read(), ""};
  } catch (const ExtractFailure& failure) {
    if (!failure.aborted()) return {failure.text_so_far(), failure.what()};
    return Aborted(path, failure.what());
  } catch (const std::exception& e) {
    return Aborted(path, e.what());
  } catch (...) {
    return Aborted(path, "unknown failure");
  }
}

}  // namespace quorvel::extract::convert
