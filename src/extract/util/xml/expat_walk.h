#pragma once
// Drives expat over an XML document that arrives in chunks, handing its tokens to an XmlEvents.
// Element and attribute names are split at their last ':' so that handlers match local names
// whatever the prefix; no namespace processing is done, so an unbound prefix is no error.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "util/base/error.h"

namespace quorvel::extract::xml {

// Pulls the next bytes of a document into buf (at most cap); 0 at the end.
using XmlSource = std::function<Expected<std::size_t>(char* buf, std::size_t cap)>;

// A source over bytes already in memory.
XmlSource StringSource(std::string_view bytes);

std::string_view LocalName(std::string_view name);

// The value of the first attribute whose local name is `local` in expat's null-terminated
// array of name, value pairs; empty when there is none.
std::string_view AttrValue(const char** attrs, std::string_view local);

class XmlEvents {
 public:
  virtual ~XmlEvents() = default;
  // attrs: expat's null-terminated array of name, value pairs.
  virtual void Start(std::string_view local, const char** attrs) = 0;
  virtual void End(std::string_view local) {}
  // One piece of character data; continues says the previous token was character data too
  // (expat splits one run at entities and buffer ends).
  virtual void Text(std::string_view data, bool continues) {}
  // True once the handler has all it wants; the walk then ends without an error.
  bool done = false;
};

// Walks the whole document. The error is the source's or "XML syntax error on line N: ...".
// A document without any element (empty or white space only) is no error.
Expected<void> Walk(const XmlSource& source, XmlEvents& events);

}  // namespace quorvel::extract::xml
