#pragma once
// The small text and path rules of watchd: argument decoding, the folder and extension tests,
// and the escaping of path fields.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace watchd {

// Standard base64 (A-Z, a-z, 0-9, "+", "/"): decoding stops at the first "=" or the first
// character outside the alphabet; a final group of two or three characters gives one or two
// bytes, a single leftover character nothing.
std::string Base64Decode(std::string_view text);

// Removes leading and trailing space, tab, LF, VT, FF and CR.
std::string_view TrimWhitespace(std::string_view text);

// Splits at every ",", trims each piece, drops empty pieces and appends the rest (unescaped,
// see UnescapeField) to list.
void SplitCommaList(std::string_view text, std::vector<std::string>& list);

// Empty stays empty; otherwise one trailing "/" is removed (only one), so "/" becomes "".
std::string NormalizeDirPath(std::string path);

// The trimmed text after the last "." of the whole path; empty when it holds no ".".
std::string FileExtension(std::string_view path);

// True when path is one of the excluded folders or lies under one (compared byte for byte at a
// folder boundary, so "/a/b" does not exclude "/a/bc").
bool IsExcludedPath(std::string_view path, const std::vector<std::string>& excluded);

// A path written into a change-record field or a folder list: "%", ",", CR and LF become
// "%25", "%2C", "%0D" and "%0A", so a comma or line break in a name cannot split a field or
// make up a line.
std::string EscapeField(std::string_view text);
// The reverse; a "%" not followed by two hex digits stays as it is.
std::string UnescapeField(std::string_view text);

// The leading decimal number of text (optional sign, then digits); 0 when there is none.
std::int64_t LeadingNumber(std::string_view text);

}  // namespace watchd
