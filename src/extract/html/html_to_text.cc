/*
 * Turns an HTML page into plain text by parsing it with gumbo and walking the tree in document
 * order. HtmlToText first limits the nesting, then parses, then lets a Walker run over the
 * document with its own stack of frames. Walker calls Enter before an element's children and Leave
 * after them, and both write to one TextSink, which decides where spaces and line feeds really
 * appear. What Enter opens, such as a preformatted section, Leave must close, so the two have to
 * be changed together.
 */
#include "extract/html/html_to_text.h"

#include <gumbo.h>

#include <memory>
#include <vector>

#include "extract/html/nesting_guard.h"

namespace quorvel::extract::html {
namespace {

// ASCII white space only; a no-break space is kept as text and does not collapse.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Collects text with browser-like white-space collapsing.
class TextSink {
 public:
  void Text(std::string_view s, bool preformatted) {
    if (preformatted) {
      out_.append(s);
      pending_space_ = false;
      return;
    }
    for (char c : s) {
      if (IsSpace(c)) {
        pending_space_ = true;
        continue;
      }
      // A run of white space is held back until a visible character follows, even across text
      // nodes: "a \n" then " b" gives "a b". Spaces at the start or end of a line thus vanish.
      if (pending_space_ && !AtLineStart()) out_ += ' ';
      pending_space_ = false;
      out_ += c;
    }
  }
  // Literal text that is not subject to collapsing (decorations).
  void Raw(std::string_view s) {
    if (pending_space_ && !AtLineStart()) out_ += ' ';
    pending_space_ = false;
    out_.append(s);
  }
  void LineBreak() {
    // Unlike Block, this adds a line feed each time, so two <br> in a row leave an empty line.
    out_ += '\n';
    pending_space_ = false;
  }
  // Starts a new line unless one was just started.
  void Block() {
    if (!AtLineStart()) out_ += '\n';
    pending_space_ = false;
  }
  std::size_t size() const { return out_.size(); }
  const std::string& text() const { return out_; }
  std::string Take() { return std::move(out_); }

 private:
  bool AtLineStart() const { return out_.empty() || out_.back() == '\n'; }
  std::string out_;
  bool pending_space_ = false;
};

bool Skipped(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_TEMPLATE:
      return true;
    default:
      return false;
  }
}

// Table cells are absent on purpose of layout: Enter separates them by a space, and only the row
// starts a line.
bool IsBlock(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIR:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_P:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_UL:
      return true;
    default:
      return false;
  }
}

// Relies on gumbo numbering H1 to H6 one after another.
bool IsHeading(GumboTag tag) { return tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6; }

std::size_t CodePoints(std::string_view s) {
  std::size_t n = 0;
  // Skips UTF-8 continuation bytes (10xxxxxx), so a two-byte "é" counts once.
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

struct OutputDeleter {
  void operator()(GumboOutput* o) const { gumbo_destroy_output(&kGumboDefaultOptions, o); }
};

// Walks the tree without recursion: a page can nest elements as deep as it likes.
class Walker {
 public:
  Walker(const TextOptions& options) : options_(options) {}

  std::string Run(GumboNode* root) {
    Enter(root);
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      const GumboVector* children = Children(f.node);
      if (children != nullptr && f.next < children->length) {
        // The index moves on before Enter, which may push a frame, reallocate the stack and leave
        // f dangling.
        auto* child = static_cast<GumboNode*>(children->data[f.next++]);
        Enter(child);
      } else {
        // Copied out because pop_back destroys the frame f refers to.
        GumboNode* done = f.node;
        std::size_t start = f.start;
        stack_.pop_back();
        Leave(done, start);
      }
    }
    return sink_.Take();
  }

 private:
  struct Frame {
    GumboNode* node;
    unsigned next;
    std::size_t start;  // output size when the element began
  };

  static const GumboVector* Children(GumboNode* node) {
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      return &node->v.element.children;
    }
    if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
    return nullptr;
  }

  void Enter(GumboNode* node) {
    switch (node->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        sink_.Text(node->v.text.text, preformatted_ > 0);
        return;
      case GUMBO_NODE_COMMENT:
      case GUMBO_NODE_TEMPLATE:
        return;
      case GUMBO_NODE_DOCUMENT:
        stack_.push_back({node, 0, sink_.size()});
        return;
      case GUMBO_NODE_ELEMENT:
        break;
    }
    GumboTag tag = node->v.element.tag;
    // No frame is pushed, so the whole subtree is left out and Leave is not called for it.
    if (Skipped(tag)) return;
    if (tag == GUMBO_TAG_BR) {
      sink_.LineBreak();
      return;
    }
    if (IsBlock(tag)) sink_.Block();
    // Becomes a pending space: cells "a" and "b" give "a b", while the first cell of a row gets
    // none.
    if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) sink_.Text(" ", false);
    if (tag == GUMBO_TAG_PRE) ++preformatted_;
    if (!options_.text_only) Decorate(tag, true);
    // The start is taken after the line break and opening decoration, so it marks where the
    // element's own text begins.
    stack_.push_back({node, 0, sink_.size()});
  }

  void Leave(GumboNode* node, std::size_t start) {
    if (node->type != GUMBO_NODE_ELEMENT) return;
    GumboTag tag = node->v.element.tag;
    if (tag == GUMBO_TAG_PRE) --preformatted_;
    if (!options_.text_only) {
      Decorate(tag, false);
      if (IsHeading(tag)) Underline(tag, start);
    }
    // Comes last, so that an underline also ends with a line feed.
    if (IsBlock(tag)) sink_.Block();
  }

  void Decorate(GumboTag tag, bool opening) {
    switch (tag) {
      case GUMBO_TAG_B:
      case GUMBO_TAG_STRONG:
        sink_.Raw("*");
        break;
      case GUMBO_TAG_I:
      case GUMBO_TAG_EM:
        sink_.Raw("_");
        break;
      case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_LI:
        if (opening) sink_.Raw("* ");
        break;
      default:
        break;
    }
  }

  void Underline(GumboTag tag, std::size_t start) {
    std::string_view heading = std::string_view(sink_.text()).substr(start);
    while (!heading.empty() && IsSpace(heading.back())) heading.remove_suffix(1);
    // Measured before anything is appended, since the view points into the sink's buffer and
    // growth could invalidate it. A heading "Été" gets three marks, an empty one none.
    std::size_t width = CodePoints(heading);
    if (width == 0) return;
    sink_.Block();
    sink_.Raw(std::string(width, tag == GUMBO_TAG_H1 ? '=' : '-'));
  }

  // A reference, so the options must outlive the Walker.
  const TextOptions& options_;
  TextSink sink_;
  std::vector<Frame> stack_;
  // A depth and not a flag, so that leaving an inner <pre> does not end the outer one.
  int preformatted_ = 0;
};

}  // namespace

std::string HtmlToText(std::string_view html, const TextOptions& options) {
  GumboOptions gumbo_options = kGumboDefaultOptions;
  gumbo_options.max_errors = 0;  // parse errors are of no use here and cost memory
  // Declared before the output because gumbo's nodes keep pointers into the source text; it is
  // therefore destroyed after the tree.
  std::string limited = LimitNesting(html);
  std::unique_ptr<GumboOutput, OutputDeleter> output(
      gumbo_parse_with_options(&gumbo_options, limited.data(), limited.size()));
  if (!output) return {};
  return Walker(options).Run(output->document);
}

}  // namespace quorvel::extract::html
