#pragma once
// The XML text walks shared by the DOCX, PPTX and OFD readers.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "extract/util/xml/expat_walk.h"

namespace quorvel::extract::xml {

using NameList = std::vector<std::string_view>;

// Elements that start a new line, and elements whose content is no text (field codes, scripts);
// matched by local name.
inline const NameList kBreakNames = {"br", "p", "tab"};
inline const NameList kSkipNames = {"instrText", "script"};

// The character data of a document, a line feed at the start of each break element, nothing from
// skipped elements. Stops (without an error) before the first run of character data that finds
// the text at text_limit bytes or more; line feeds are added only while it is shorter.
Expected<std::string> XMLToText(const XmlSource& source, const NameList& breaks, const NameList& skips,
                                std::size_t text_limit);

// The values of every attribute whose local name is "Title", in document order, with a line feed
// at each start of a break element; skipped elements contribute nothing inside. No text limit.
Expected<std::string> XmlTitleToText(const XmlSource& source, const NameList& breaks, const NameList& skips);

// Each run of character data under the local name of the element started last, replacing what was
// there.
Expected<std::map<std::string, std::string>> XMLToMap(const XmlSource& source);

}  // namespace quorvel::extract::xml
