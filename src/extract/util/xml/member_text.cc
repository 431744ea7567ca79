/*
 * Turns a package member into text by passing a pull source over the open member to an XML walk,
 * with fixed wording for errors in opening and in parsing.
 */
#include "extract/util/xml/member_text.h"

#include <fmt/format.h>

#include "extract/util/xml/text_walks.h"

namespace quorvel::extract::xml {

XmlSource MemberSource(zip::Member& member) {
  // The source holds only a reference, so the member must stay open for the whole walk;
  // ParseMember does this by keeping it in a local until parse returns.
  return [&member](char* buf, std::size_t cap) { return member.Read(buf, cap); };
}

std::string OpeningError(const std::string& member, const std::string& why) {
  return fmt::format("error opening '{}' from archive: {}", member, why);
}

std::string ParsingError(const std::string& member, const std::string& why) {
  return fmt::format("error parsing '{}': {}", member, why);
}

Expected<std::string> MemberToText(zip::Archive& archive, std::size_t index, std::size_t text_limit) {
  return ParseMember<std::string>(archive, index, [&](const XmlSource& source) {
    return XMLToText(source, kBreakNames, kSkipNames, text_limit);
  });
}

Expected<std::string> MemberTitlesToText(zip::Archive& archive, std::size_t index) {
  return ParseMember<std::string>(archive, index, [](const XmlSource& source) {
    return XmlTitleToText(source, kBreakNames, kSkipNames);
  });
}

}  // namespace quorvel::extract::xml
