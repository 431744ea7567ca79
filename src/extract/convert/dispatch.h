#pragma once
// Which extractor reads a document: by its extension, with content sniffing where extensions are
// often wrong.
#include <string>

#include "extract/convert/extractor.h"

namespace quorvel::extract::convert {

struct Route {
  Extractor extractor = Extractor::kText;
  // ".wps" files that are no compound file (the Word binary reader raises NotCompoundFile) are
  // read as Office Open XML word processing instead.
  bool ooxml_if_not_compound = false;

  bool operator==(const Route&) const = default;
};

// ext is FileExtension(path); the file at path is sniffed only where the extension asks for it.
Route ChooseRoute(const std::string& ext, const std::string& path);

}  // namespace quorvel::extract::convert
