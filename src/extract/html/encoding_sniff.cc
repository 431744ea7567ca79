/*
 * Chooses the encoding of an HTML page from its first bytes and an optional transport charset,
 * trying the strongest evidence first and stopping at the first answer. When neither a byte order
 * mark nor a known transport label settles it, Prescan walks the start of the page as a rough
 * tokenizer, with one position shared by its methods. Run steps from tag to tag, Meta gathers the
 * attributes of a <meta> element, and GetAttribute and Value read one attribute at a time. A
 * shared flag tells running out of input apart from the ordinary end of a tag.
 */
#include "extract/html/encoding_sniff.h"

#include <optional>
#include <set>

#include "extract/encode/web_encoding.h"

namespace quorvel::extract::html {
namespace {

constexpr std::size_t kPrescanBytes = 1024;

bool IsWs(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The prefix must be lower case, since only the text is lowered, and pos must not exceed s.size(),
// or the subtraction would wrap around.
bool StartsWithNoCase(std::string_view s, std::size_t pos, std::string_view prefix) {
  if (s.size() - pos < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(s[pos + i]) != prefix[i]) return false;
  }
  return true;
}

struct Attribute {
  std::string name;
  std::string value;
};

// The prescan of the HTML standard over at most the first 1024 bytes. Every step is bounded by
// the end of the input; running out of input ends the prescan without an answer.
class Prescan {
 public:
  explicit Prescan(std::string_view bytes) : s_(bytes.substr(0, kPrescanBytes)) {}

  std::optional<std::string_view> Run() {
    while (pos_ < s_.size()) {
      if (s_.compare(pos_, 4, "<!--") == 0) {
        // The search starts inside the opening dashes, so "<!-->" counts as a complete comment.
        std::size_t end = s_.find("-->", pos_ + 2);
        if (end == std::string_view::npos) return std::nullopt;
        pos_ = end + 3;
        continue;
      }
      // The character after the name is checked so that "<metadata" is not taken for a <meta>; it
      // falls to the general tag branch below.
      if (StartsWithNoCase(s_, pos_, "<meta") && pos_ + 5 < s_.size() &&
          (IsWs(s_[pos_ + 5]) || s_[pos_ + 5] == '/')) {
        pos_ += 6;
        auto found = Meta();
        if (aborted_) return std::nullopt;
        if (found) return found;
        continue;
      }
      // Attributes of other tags are read and dropped, so that "<meta charset=...>" inside a
      // quoted value is not mistaken for an element.
      if (s_[pos_] == '<' && pos_ + 1 < s_.size() &&
          (IsAlpha(s_[pos_ + 1]) ||
           (s_[pos_ + 1] == '/' && pos_ + 2 < s_.size() && IsAlpha(s_[pos_ + 2])))) {
        while (pos_ < s_.size() && !IsWs(s_[pos_]) && s_[pos_] != '>') ++pos_;
        while (GetAttribute()) {
        }
        if (aborted_) return std::nullopt;
        continue;
      }
      if (s_.compare(pos_, 2, "<!") == 0 || s_.compare(pos_, 2, "</") == 0 ||
          s_.compare(pos_, 2, "<?") == 0) {
        std::size_t end = s_.find('>', pos_ + 2);
        if (end == std::string_view::npos) return std::nullopt;
        pos_ = end + 1;
        continue;
      }
      ++pos_;
    }
    return std::nullopt;
  }

 private:
  // A <meta> element's attributes; the encoding it declares, if any.
  std::optional<std::string_view> Meta() {
    std::set<std::string> seen;
    bool got_pragma = false;
    // Unset means no charset was named, true that it came from "content" and needs
    // http-equiv="content-type" as well, false that it came from the charset attribute and stands
    // alone.
    std::optional<bool> need_pragma;
    std::optional<std::string_view> charset;
    while (auto attr = GetAttribute()) {
      // The first attribute of a name wins; repeats are ignored.
      if (!seen.insert(attr->name).second) continue;
      if (attr->name == "http-equiv") {
        if (attr->value == "content-type") got_pragma = true;
      } else if (attr->name == "content") {
        if (!charset) {
          std::string label = CharsetFromMetaContent(attr->value);
          if (!label.empty()) {
            charset = encode::LookupEncodingLabel(label);
            if (!charset) charset = std::string_view();  // named but unknown: a failure
            need_pragma = true;
          }
        }
      } else if (attr->name == "charset") {
        charset = encode::LookupEncodingLabel(attr->value);
        // The empty view still counts as a value, so a later "content" attribute cannot replace an
        // unknown charset.
        if (!charset) charset = std::string_view();
        need_pragma = false;
      }
    }
    if (aborted_ || !need_pragma) return std::nullopt;
    if (*need_pragma && !got_pragma) return std::nullopt;
    if (!charset || charset->empty()) return std::nullopt;
    // The declaration was just read as single ASCII bytes, so the page cannot really be UTF-16.
    if (*charset == "UTF-16BE" || *charset == "UTF-16LE") return "UTF-8";
    if (*charset == "x-user-defined") return "windows-1252";
    return charset;
  }

  std::optional<Attribute> GetAttribute() {
    while (pos_ < s_.size() && (IsWs(s_[pos_]) || s_[pos_] == '/')) ++pos_;
    if (!More()) return std::nullopt;
    if (s_[pos_] == '>') return std::nullopt;
    Attribute a;
    // The name.
    for (;;) {
      if (!More()) return std::nullopt;
      char c = s_[pos_];
      // A '=' in first place belongs to the name, hence the test for an empty one.
      if (c == '=' && !a.name.empty()) {
        ++pos_;
        return Value(std::move(a));
      }
      if (IsWs(c)) break;
      // The '>' is left unread, so the next call sees it and ends the tag.
      if (c == '/' || c == '>') return a;
      a.name += Lower(c);
      ++pos_;
    }
    while (pos_ < s_.size() && IsWs(s_[pos_])) ++pos_;
    if (!More()) return std::nullopt;
    if (s_[pos_] != '=') return a;
    ++pos_;
    return Value(std::move(a));
  }

  std::optional<Attribute> Value(Attribute a) {
    while (pos_ < s_.size() && IsWs(s_[pos_])) ++pos_;
    if (!More()) return std::nullopt;
    char c = s_[pos_];
    if (c == '"' || c == '\'') {
      char quote = c;
      for (++pos_;; ++pos_) {
        if (!More()) return std::nullopt;
        if (s_[pos_] == quote) {
          ++pos_;
          return a;
        }
        a.value += Lower(s_[pos_]);
      }
    }
    if (c == '>') return a;
    for (;; ++pos_) {
      if (!More()) return std::nullopt;
      // A '/' does not end an unquoted value, so content=text/html is read whole.
      if (IsWs(s_[pos_]) || s_[pos_] == '>') return a;
      a.value += Lower(s_[pos_]);
    }
  }

  // Must be asked before s_[pos_] is read; a false answer also marks the whole prescan as aborted.
  bool More() {
    if (pos_ < s_.size()) return true;
    aborted_ = true;
    return false;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  bool aborted_ = false;
};

}  // namespace

std::string CharsetFromMetaContent(std::string_view s) {
  std::size_t pos = 0;
  for (;;) {
    std::size_t at = std::string_view::npos;
    for (std::size_t i = pos; i + 7 <= s.size(); ++i) {
      if (StartsWithNoCase(s, i, "charset")) {
        at = i;
        break;
      }
    }
    if (at == std::string_view::npos) return {};
    pos = at + 7;
    while (pos < s.size() && IsWs(s[pos])) ++pos;
    // The word without '=' is passed over and the search goes on behind it: "charset
    // charset=utf-8" gives "utf-8".
    if (pos >= s.size() || s[pos] != '=') continue;
    ++pos;
    while (pos < s.size() && IsWs(s[pos])) ++pos;
    if (pos >= s.size()) return {};
    if (s[pos] == '"' || s[pos] == '\'') {
      std::size_t end = s.find(s[pos], pos + 1);
      // An opening quote without its partner gives no label, not the rest of the text.
      if (end == std::string_view::npos) return {};
      return std::string(s.substr(pos + 1, end - pos - 1));
    }
    std::size_t end = pos;
    while (end < s.size() && !IsWs(s[end]) && s[end] != ';') ++end;
    return std::string(s.substr(pos, end - pos));
  }
}

SniffedEncoding SniffHtmlEncoding(std::string_view bytes, std::string_view transport_charset) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return {"UTF-8", true};
  if (bytes.substr(0, 2) == "\xFE\xFF") return {"UTF-16BE", true};
  if (bytes.substr(0, 2) == "\xFF\xFE") return {"UTF-16LE", true};
  if (!transport_charset.empty()) {
    // An unknown transport label is no answer, and the <meta> prescan still gets its turn.
    if (auto name = encode::LookupEncodingLabel(transport_charset)) return {std::string(*name), true};
  }
  if (auto declared = Prescan(bytes).Run()) return {std::string(*declared), false};
  return {"windows-1252", false};
}

}  // namespace quorvel::extract::html
