#pragma once
// Text of compiled HTML help files. CHMLib is known to over-read and loop on malformed files,
// so it runs in an isolated child process (isolated_child.h); the parent turns each HTML unit
// into text in CHMLib's order and stops taking units once the text passes the text limit.
#include <cstdint>
#include <string>

#include "extract/util/isolate/isolated_child.h"
#include "extract/util/text_result.h"

namespace quorvel::extract::chm {

using isolate::ChildLimits;
using isolate::IsolatedChild;

// The text of the help file at path. A file CHMLib cannot open aborts with ExtractFailure; a
// reader process that cannot start, dies or overruns its limits raises an outcome saying so that
// carries the text so far.
std::string ConvertText(const std::string& path, const ChildLimits& limits = {});

// The same for a help file held in memory.
std::string ConvertBytes(const std::uint8_t* data, std::size_t size, const ChildLimits& limits = {});

}  // namespace quorvel::extract::chm
