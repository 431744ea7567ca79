#pragma once
// Where the characters of a string count, in shared strings and inline strings alike: inside a
// <t> run that is not part of a phonetic guide <rPh>.
#include <string_view>

namespace quorvel::extract::xlxs {

class RichTextState {
 public:
  void Start(std::string_view local) {
    if (local == "rPh") ++phonetic_;
    else if (local == "t") ++text_;
  }
  void End(std::string_view local) {
    if (local == "rPh" && phonetic_ > 0) --phonetic_;
    else if (local == "t" && text_ > 0) --text_;
  }
  bool InText() const { return text_ > 0 && phonetic_ == 0; }

 private:
  int phonetic_ = 0, text_ = 0;
};

}  // namespace quorvel::extract::xlxs
