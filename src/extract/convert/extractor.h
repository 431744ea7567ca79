#pragma once
// The extractors gleand can hand a document to, and the one place that wires each to its module.
#include <string>

#include "extract/util/text_result.h"

namespace quorvel::extract::convert {

enum class Extractor { kRtf, kDoc, kDocx, kXls, kXlsx, kPpt, kPptx, kOfd, kEpub, kHtml, kMht, kChm, kMobi, kText };

// Runs the extractor on the file and gives its text. It may raise a failure (ExtractFailure or any
// other exception); the caller catches it. Plain text comes back converted to UTF-8.
std::string RunExtractor(Extractor extractor, const std::string& path);

}  // namespace quorvel::extract::convert
