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
inline const NameList kBreakNames = {"br", "p", "tab", "cr"};
inline const NameList kSkipNames = {"instrText", "script"};
// Elements after which text may follow in the same paragraph: a table cell, and a text box whose
// paragraphs sit inside a run of the paragraph around it. A line feed ends each.
inline const NameList kEndBreakNames = {"tc", "txbxContent"};

// The character data of a document, a line feed at the start of each break element and at the end
// of each end-break element, nothing from skipped elements. Stops (without an error) before the first run of character data that finds
// the text at text_limit bytes or more; line feeds are added only while it is shorter.
Expected<std::string> XMLToText(const XmlSource& source, const NameList& breaks, const NameList& skips,
                                std::size_t text_limit, const NameList& end_breaks = kEndBreakNames);

// The values of every attribute whose local name is "Title", in document order, with a line feed
// at each start of a break element; skipped elements contribute nothing inside. No text limit.
Expected<std::string> XmlTitleToText(const XmlSource& source, const NameList& breaks, const NameList& skips);

// Each run of character data under the local name of the element started last, replacing what was
// there.
Expected<std::map<std::string, std::string>> XMLToMap(const XmlSource& source);

}  // namespace quorvel::extract::xml
