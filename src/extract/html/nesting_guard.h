#pragma once
// gumbo's tree builder scans the stack of open elements for many start tags, and its tokenizer
// compares each attribute of a tag with all before it, so a page that nests elements tens of
// thousands deep, or gives one tag tens of thousands of attributes, takes minutes to parse.
// Browsers cap the depth of their trees; this does the same before parsing: start tags (and their
// end tags) beyond a nesting depth are dropped, their text stays where it was, and attributes past
// a count are cut (the text does not use them).
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::extract::html {

inline constexpr std::size_t kMaxNestingDepth = 512;
// gumbo also compares every attribute of a tag with all before it; no text depends on them.
inline constexpr std::size_t kMaxAttributes = 64;

// The page with every element start tag beyond max_depth removed, with its end tag, and start
// tags cut to their first kMaxAttributes attributes. The depth is
// estimated from the tags alone: void elements and those whose end tag may be left out (p, li, td,
// ...) do not count, comments and raw text (script, style, ...) are copied as they are.
std::string LimitNesting(std::string_view html, std::size_t max_depth = kMaxNestingDepth);

}  // namespace quorvel::extract::html
