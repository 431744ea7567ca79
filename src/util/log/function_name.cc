// Turns a __PRETTY_FUNCTION__ text of g++ or clang into the qualified function name:
//   "std::vector<int> quorvel::x::Store::Run(const Item&) const"  ->  quorvel::x::Store::Run
// Lambdas print as <lambda> inside their enclosing function (quorvel::x::Store::Run::<lambda>),
// and both compilers' spellings of the anonymous namespace as {anonymous}.
#include <cstddef>
#include <string>
#include <string_view>

#include "util/log/log.h"

namespace quorvel::log {
namespace {

bool IsIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Position of the "operator" keyword at or after from, or npos.
std::size_t FindOperator(std::string_view s, std::size_t from = 0) {
  for (std::size_t p = s.find("operator", from); p != std::string_view::npos;
       p = s.find("operator", p + 1)) {
    const bool starts = p == 0 || s[p - 1] == ':' || s[p - 1] == ' ';
    const bool ends = p + 8 >= s.size() || !IsIdentChar(s[p + 8]);
    if (starts && ends) return p;
  }
  return std::string_view::npos;
}

// Index of the bracket that opens the group closing at s[close], or npos.
std::size_t MatchBackward(std::string_view s, std::size_t close, char open_c, char close_c) {
  int depth = 0;
  for (std::size_t i = close + 1; i-- > 0;) {
    if (s[i] == close_c) ++depth;
    if (s[i] == open_c && --depth == 0) return i;
  }
  return std::string_view::npos;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Drops " [with T = int]" (g++) or " [T = int]" (clang).
std::string_view DropTemplateNote(std::string_view s) {
  if (!EndsWith(s, "]")) return s;
  const std::size_t open = MatchBackward(s, s.size() - 1, '[', ']');
  if (open == std::string_view::npos || open == 0 || s[open - 1] != ' ') return s;
  return TrimRight(s.substr(0, open));
}

// Drops the parameter list and the cv/ref qualifiers after it.
std::string_view DropParameters(std::string_view s) {
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    s = TrimRight(s);
    for (std::string_view q : {"const", "volatile", "&&", "&"}) {
      if (EndsWith(s, q) && (q[0] == '&' || s.size() == q.size() || !IsIdentChar(s[s.size() - q.size() - 1]))) {
        s.remove_suffix(q.size());
        trimmed = true;
        break;
      }
    }
  }
  if (!EndsWith(s, ")")) return s;
  const std::size_t open = MatchBackward(s, s.size() - 1, '(', ')');
  return open == std::string_view::npos ? s : s.substr(0, open);
}

// Drops the return type: the name starts after the last blank outside brackets.
std::string_view DropReturnType(std::string_view s) {
  std::size_t end = FindOperator(s);
  for (std::size_t next = end; next != std::string_view::npos; next = FindOperator(s, next + 1)) end = next;
  if (end == std::string_view::npos) end = s.size();
  int depth = 0;
  for (std::size_t i = end; i-- > 0;) {
    const char c = s[i];
    if (c == ')' || c == '>') ++depth;
    if ((c == '(' || c == '<') && depth > 0) --depth;
    if (c == ' ' && depth == 0) return s.substr(i + 1);
  }
  return s;
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) {
    s.replace(p, from.size(), to);
  }
}

// Enclosing functions of a lambda or local class keep their parameter lists inside the name
// ("Run(int)::<lambda>"); drop them, but keep an operator's own symbol such as "operator()".
std::string DropInnerParameters(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (FindOperator(s, i) == i) {
      std::size_t sym = i + 8;
      if (s.substr(sym, 2) == "()") {
        sym += 2;
      } else {
        while (sym < s.size() && s[sym] != '(' && s.substr(sym, 2) != "::") ++sym;
      }
      out.append(s.substr(i, sym - i));
      i = sym;
      continue;
    }
    if (s[i] == '(') {
      int depth = 0;
      while (i < s.size()) {
        if (s[i] == '(') ++depth;
        if (s[i] == ')' && --depth == 0) break;
        ++i;
      }
      ++i;
      while (i < s.size() && s.substr(i, 2) != "::") ++i;  // " const" and the like
      continue;
    }
    out += s[i++];
  }
  return out;
}

}  // namespace

std::string FunctionName(std::string_view pretty) {
  std::string_view s = DropTemplateNote(pretty);
  // g++ names a lambda "Outer(int)::<lambda(int)>" without return type or parameter list.
  int gcc_lambdas = 0;
  while (EndsWith(s, ">")) {
    const std::size_t p = s.rfind("::<lambda(");
    if (p == std::string_view::npos) break;
    s = s.substr(0, p);
    ++gcc_lambdas;
  }
  s = DropParameters(s);
  s = DropReturnType(s);
  while (!s.empty() && (s.front() == '*' || s.front() == '&')) s.remove_prefix(1);  // clang: "int *f()"
  std::string name(s);
  ReplaceAll(name, "(anonymous class)::operator()", "<lambda>");  // clang
  ReplaceAll(name, "(anonymous namespace)", "{anonymous}");       // clang
  name = DropInnerParameters(name);
  for (int i = 0; i < gcc_lambdas; ++i) name += "::<lambda>";
  return name;
}

}  // namespace quorvel::log
