#include "extract/util/rtf/rtf.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

#include "extract/util/codepage/iconv_decoder.h"
#include "extract/util/file_bytes.h"
#include "extract/util/rtf/code_pages.h"
#include "extract/util/rtf/destinations.h"
#include "extract/util/rtf/tokenizer.h"
#include "extract/util/text_result.h"
#include "extract/util/utf8/append.h"

namespace quorvel::extract::rtf {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

// Control words that stand for text. Every end of a paragraph, line, cell, row, page or section
// gives white space, which the clean-up turns into a space, so that words on either side stay
// apart.
std::string_view WordText(std::string_view word) {
  struct Entry {
    std::string_view word, text;
  };
  static constexpr Entry kTable[] = {
      {"par", "\n"},           {"line", "\n"},          {"sect", "\n\n"},        {"page", "\n\n"},
      {"row", "\n"},           {"nestrow", "\n"},       {"cell", "\t"},          {"nestcell", "\t"},
      {"tab", "\t"},           {"emdash", "\u2014"},    {"endash", "\u2013"},    {"emspace", "\u2003"},
      {"enspace", "\u2002"},   {"qmspace", "\u2005"},   {"bullet", "\u2022"},    {"lquote", "\u2018"},
      {"rquote", "\u2019"},    {"ldblquote", "\u201C"}, {"rdblquote", "\u201D"},
  };
  for (const auto& e : kTable)
    if (e.word == word) return e.text;
  return {};
}

// A decimal argument; fallback when absent or not a number.
std::int64_t Number(std::string_view arg, std::int64_t fallback) {
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), v);
  if (arg.empty() || ec != std::errc() || end != arg.data() + arg.size()) return fallback;
  return v;
}

void AppendCodePoint(std::int64_t cp, std::string& out) {
  const bool in_range = cp >= 0 && cp <= 0x10FFFF;
  utf8::AppendCodePoint(out, in_range ? static_cast<char32_t>(cp) : utf8::kReplacement);
}

struct GroupState {
  std::int64_t ucskip;
  bool ignorable;
};

class Converter {
 public:
  std::string Run(std::string_view input) {
    Tokenizer tokens(input);
    while (!tokens.done()) {
      Token t = tokens.Next();
      if (out_.size() > kTextLimit) continue;  // the scan runs on, adding nothing
      Handle(t);
    }
    return std::move(out_);  // an escape run still open at the end is not written
  }

 private:
  void Handle(const Token& t) {
    text_ = {};
    bool pending = false;  // this token is a byte of a GB18030 run
    switch (t.kind) {
      case TokenKind::kChar:
        if (curskip_ > 0) {
          --curskip_;
        } else if (!ignorable_) {
          text_ = t.text;
        }
        break;
      case TokenKind::kBrace:
        curskip_ = 0;
        if (t.text == "{") {
          Push();
        } else {
          Pop();
        }
        break;
      case TokenKind::kEscaped:
        curskip_ = 0;
        if (t.text == "~") {
          if (!ignorable_) text_ = "\u00A0";
        } else if (t.text == "{" || t.text == "}" || t.text == "\\") {
          if (!ignorable_) text_ = t.text;
        } else if (t.text == "*") {
          ignorable_ = true;
        } else if (t.text == "\r" || t.text == "\n") {
          if (!ignorable_) text_ = "\n";  // a backslash before a line end is a paragraph
        } else if (t.text == "_") {
          if (!ignorable_) text_ = "-";  // a non-breaking hyphen is seen as a hyphen
        }
        break;
      case TokenKind::kWord:
        curskip_ = 0;
        Word(t);
        break;
      case TokenKind::kHex:
        if (curskip_ > 0) {
          --curskip_;
        } else if (!ignorable_) {
          if (code_page_) {
            text_ = code_page_->Utf8(t.byte);
            if (text_.empty()) text_ = kReplacement;
          } else {
            gbk_bytes_ += static_cast<char>(t.byte);
            pending = true;
          }
        }
        break;
      case TokenKind::kLineBreaks:
        break;
    }
    if (!pending && gbk_open_) {
      DecodeGb18030();
      gbk_bytes_.clear();
    }
    out_ += text_;
    gbk_open_ = pending;
  }

  void Word(const Token& t) {
    if (IsDestination(t.text)) {
      ignorable_ = true;
    } else if (ignorable_) {
      // inside a destination: no effect
    } else if (auto text = WordText(t.text); !text.empty()) {
      text_ = text;
    } else if (t.text == "ansicpg") {
      code_page_ = FindCodePage(t.arg);
    } else if (t.text == "uc") {
      ucskip_ = Number(t.arg, 0);
    } else if (t.text == "u") {
      std::int64_t n = Number(t.arg, 0);
      if (n < 0) n += 65536;
      owned_.clear();
      AppendCodePoint(n, owned_);
      text_ = owned_;
      curskip_ = ucskip_;
    }
  }

  // Each byte that starts no valid sequence becomes U+FFFD, as does a sequence cut by the run's end.
  void DecodeGb18030() {
    if (gbk_) {
      gbk_->Append(gbk_bytes_, codepage::OnInvalid::kReplace, out_);
      return;
    }
    for (std::size_t i = 0; i < gbk_bytes_.size(); ++i) out_ += kReplacement;
  }

  void Push() {
    if (stack_.size() < kMaxGroupDepth) {
      stack_.push_back({ucskip_, ignorable_});
    } else {
      ++unsaved_depth_;
    }
  }
  void Pop() {
    if (unsaved_depth_ > 0) {
      --unsaved_depth_;
    } else if (!stack_.empty()) {  // a stray "}" restores nothing
      ucskip_ = stack_.back().ucskip;
      ignorable_ = stack_.back().ignorable;
      stack_.pop_back();
    }
  }

  std::string out_;
  std::string_view text_;
  std::string owned_;
  std::vector<GroupState> stack_;
  std::size_t unsaved_depth_ = 0;
  std::int64_t ucskip_ = 1;
  std::int64_t curskip_ = 0;
  bool ignorable_ = false;
  const codepage::SingleByteCodePage* code_page_ = nullptr;
  std::string gbk_bytes_;
  bool gbk_open_ = false;
  Expected<codepage::IconvDecoder> gbk_ = codepage::IconvDecoder::Open("GB18030");
};

}  // namespace

std::string StripRichText(std::string_view rtf) { return Converter().Run(rtf); }

std::string StripRichTextFormat(const std::string& path) {
  auto bytes = ReadFileBytes(path);
  if (!bytes) return "";
  return StripRichText(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

}  // namespace quorvel::extract::rtf
