#include "extract/html/nesting_guard.h"

#include <algorithm>
#include <array>

namespace quorvel::extract::html {
namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsWs(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

template <std::size_t N>
bool In(const std::array<std::string_view, N>& set, std::string_view name) {
  return std::find(set.begin(), set.end(), name) != set.end();
}

// Elements that never hold others, or whose end tag the parser supplies by itself.
constexpr std::array<std::string_view, 36> kUncounted = {
    "area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
    "input", "keygen", "link", "meta", "param", "source", "track", "wbr", "p", "li", "dt", "dd",
    "rt", "rp", "optgroup", "option", "colgroup", "caption", "thead", "tbody", "tfoot", "tr", "td",
    "th", "html"};
// Elements whose content is text up to their own end tag.
constexpr std::array<std::string_view, 10> kRawText = {
    "script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript",
    "plaintext"};

class Limiter {
 public:
  Limiter(std::string_view s, std::size_t max_depth) : s_(s), max_depth_(max_depth) {
    out_.reserve(s.size());
  }

  std::string Run() {
    while (pos_ < s_.size()) {
      if (s_[pos_] != '<') {
        std::size_t next = s_.find('<', pos_);
        if (next == std::string_view::npos) next = s_.size();
        CopyTo(next);
      } else if (s_.compare(pos_, 4, "<!--") == 0) {
        std::size_t end = s_.find("-->", pos_ + 4);
        CopyTo(end == std::string_view::npos ? s_.size() : end + 3);
      } else if (pos_ + 1 < s_.size() && IsAlpha(s_[pos_ + 1])) {
        StartTag();
      } else if (pos_ + 2 < s_.size() && s_[pos_ + 1] == '/' && IsAlpha(s_[pos_ + 2])) {
        EndTag();
      } else if (pos_ + 1 < s_.size() && (s_[pos_ + 1] == '!' || s_[pos_ + 1] == '?' || s_[pos_ + 1] == '/')) {
        std::size_t end = s_.find('>', pos_ + 2);
        CopyTo(end == std::string_view::npos ? s_.size() : end + 1);
      } else {
        CopyTo(pos_ + 1);
      }
    }
    return std::move(out_);
  }

 private:
  void CopyTo(std::size_t end) {
    out_.append(s_.substr(pos_, end - pos_));
    pos_ = end;
  }

  // Reads "<name attr=value ...>" from pos_ as the tokenizer does (quoted values may hold '>'):
  // gives the lower-case name, sets tag_end_ past the tag and, when the tag has more than
  // kMaxAttributes attributes, attr_cut_ to where the first one too many begins.
  std::string ReadTag(std::size_t name_start, bool* self_closing) {
    std::size_t p = name_start;
    std::string name;
    while (p < s_.size() && !IsWs(s_[p]) && s_[p] != '/' && s_[p] != '>') name += Lower(s_[p++]);
    std::size_t count = 0;
    attr_cut_ = std::string_view::npos;
    *self_closing = false;
    while (p < s_.size()) {
      *self_closing = false;
      while (p < s_.size() && (IsWs(s_[p]) || s_[p] == '/')) *self_closing = s_[p++] == '/';
      if (p >= s_.size() || s_[p] == '>') break;
      if (++count == kMaxAttributes + 1) attr_cut_ = p;
      // the name, then an optional value
      ++p;
      while (p < s_.size() && !IsWs(s_[p]) && s_[p] != '/' && s_[p] != '>' && s_[p] != '=') ++p;
      std::size_t q = p;
      while (q < s_.size() && IsWs(s_[q])) ++q;
      if (q >= s_.size() || s_[q] != '=') continue;
      p = q + 1;
      while (p < s_.size() && IsWs(s_[p])) ++p;
      if (p < s_.size() && (s_[p] == '"' || s_[p] == '\'')) {
        std::size_t close = s_.find(s_[p], p + 1);
        p = close == std::string_view::npos ? s_.size() : close + 1;
      } else {
        while (p < s_.size() && !IsWs(s_[p]) && s_[p] != '>') ++p;
      }
    }
    tag_closed_ = p < s_.size();
    tag_end_ = tag_closed_ ? p + 1 : s_.size();
    return name;
  }

  // Copies the tag that begins at pos_, without the attributes past the limit.
  void CopyTag(bool self_closing) {
    if (attr_cut_ == std::string_view::npos || !tag_closed_) {  // a tag cut off by the end stays
      CopyTo(tag_end_);
      return;
    }
    out_.append(s_.substr(pos_, attr_cut_ - pos_));
    out_.append(self_closing ? "/>" : ">");
    pos_ = tag_end_;
  }

  void StartTag() {
    bool self_closing = false;
    std::string name = ReadTag(pos_ + 1, &self_closing);
    if (In(kRawText, name)) {
      CopyTag(self_closing);
      SkipRawText(name);
      return;
    }
    bool counted = !In(kUncounted, name) && !(self_closing && foreign_ > 0);
    if (!counted) {
      CopyTag(self_closing);
      return;
    }
    if (name == "svg" || name == "math") ++foreign_;
    if (depth_++ >= max_depth_) {
      pos_ = tag_end_;  // dropped: too deep
    } else {
      CopyTag(self_closing);
    }
  }

  void EndTag() {
    bool self_closing = false;
    std::string name = ReadTag(pos_ + 2, &self_closing);
    if (In(kUncounted, name) || In(kRawText, name) || depth_ == 0) {
      CopyTag(self_closing);
      return;
    }
    if ((name == "svg" || name == "math") && foreign_ > 0) --foreign_;
    if (depth_-- > max_depth_) {
      pos_ = tag_end_;
    } else {
      CopyTag(self_closing);
    }
  }

  void SkipRawText(const std::string& name) {
    if (name == "plaintext") {
      CopyTo(s_.size());
      return;
    }
    for (std::size_t p = pos_; (p = s_.find("</", p)) != std::string_view::npos; p += 2) {
      bool match = s_.size() - p - 2 >= name.size();
      for (std::size_t i = 0; match && i < name.size(); ++i) match = Lower(s_[p + 2 + i]) == name[i];
      if (match) {
        CopyTo(p);
        return;  // the end tag itself is read as an uncounted end tag next
      }
    }
    CopyTo(s_.size());
  }

  std::string_view s_;
  std::size_t max_depth_;
  std::size_t pos_ = 0;
  std::size_t tag_end_ = 0;
  std::size_t attr_cut_ = std::string_view::npos;
  bool tag_closed_ = false;
  std::size_t depth_ = 0;
  std::size_t foreign_ = 0;
  std::string out_;
};

}  // namespace

std::string LimitNesting(std::string_view html, std::size_t max_depth) {
  return Limiter(html, max_depth).Run();
}

}  // namespace quorvel::extract::html
