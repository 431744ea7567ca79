/*
 * Turns a code-page argument into a lookup in the shared single-byte tables, limited to a fixed
 * list.
 */
#include "extract/util/rtf/code_pages.h"

#include <string>

namespace quorvel::extract::rtf {

const codepage::SingleByteCodePage* FindCodePage(std::string_view argument) {
  static constexpr std::string_view kNumbers[] = {"437",  "850",  "852",  "860",  "862",  "863",
                                                  "865",  "866",  "1250", "1251", "1252", "1253",
                                                  "1254", "1255", "1256", "1257", "1258"};
  // The text must match exactly: "1252" looks up "CP1252", while "01252" or an empty argument
  // gives null.
  for (std::string_view number : kNumbers)
    if (number == argument) return codepage::SingleByteCodePage::Find("CP" + std::string(number));
  return nullptr;
}

}  // namespace quorvel::extract::rtf
