#pragma once
// The one dictionary of the process, shared by every connection that loaded the extension.
// Readers take a reference for the whole of one tokenizing, so a reload never frees a dictionary
// that is still in use.
#include <memory>

#include "sqlite-simple/dictionary.h"

namespace quorvel::sqlite_simple {

std::shared_ptr<const Dictionary> CurrentDictionary();  // null until the first load
void ReplaceDictionary(std::shared_ptr<const Dictionary> dict);

}  // namespace quorvel::sqlite_simple
