#pragma once
// Reading one XML member of a ZIP package, with the error texts every package reader shares:
// "error opening '<member>' from archive: <why>" and "error parsing '<member>': <why>".
#include <cstddef>
#include <functional>
#include <string>

#include "extract/util/xml/expat_walk.h"
#include "extract/util/zip/archive.h"

namespace quorvel::extract::xml {

// A source over an open member (its read errors become the walk's error).
XmlSource MemberSource(zip::Member& member);

// Opens member index of archive and hands it to parse as a source; wraps the failures.
template <typename T>
Expected<T> ParseMember(zip::Archive& archive, std::size_t index,
                        const std::function<Expected<T>(const XmlSource&)>& parse);

std::string OpeningError(const std::string& member, const std::string& why);
std::string ParsingError(const std::string& member, const std::string& why);

// The member's text by XMLToText with the break and skip names of office documents.
Expected<std::string> MemberToText(zip::Archive& archive, std::size_t index, std::size_t text_limit);
// The member's "Title" attributes by XmlTitleToText with the same names.
Expected<std::string> MemberTitlesToText(zip::Archive& archive, std::size_t index);

template <typename T>
Expected<T> ParseMember(zip::Archive& archive, std::size_t index,
                        const std::function<Expected<T>(const XmlSource&)>& parse) {
  std::string name = archive.Name(index);
  auto member = archive.OpenMember(index);
  if (!member) return Fail(OpeningError(name, member.error().text));
  auto parsed = parse(MemberSource(**member));
  if (!parsed) return Fail(ParsingError(name, parsed.error().text));
  return parsed;
}

}  // namespace quorvel::extract::xml
