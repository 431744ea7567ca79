#pragma once
// The one wrapper of glibc's iconv: conversion to UTF-8 from a character set iconv names, output
// grown as needed. Single-byte code pages (single_byte.h) are built on it; one-off conversions of
// the sets in direct_decode.h skip it and give the same text.
#include <string>
#include <string_view>

#include "util/base/error.h"

namespace quorvel::extract::codepage {

enum class OnInvalid {
  kStop,     // an invalid or incomplete sequence ends the conversion
  kReplace,  // each invalid byte, and an incomplete tail, become one U+FFFD; the conversion goes on
};

// One open conversion, kept for many calls (an RTF file decodes many short runs). Not for
// concurrent use.
class IconvDecoder {
 public:
  // The error is "iconv_open <from>: " and the system's text.
  static Expected<IconvDecoder> Open(const std::string& from);
  IconvDecoder(IconvDecoder&& other) noexcept;
  IconvDecoder& operator=(IconvDecoder&&) = delete;
  IconvDecoder(const IconvDecoder&) = delete;
  ~IconvDecoder();

  // Appends the UTF-8 of bytes to out, each call starting from the initial shift state; false
  // when kStop met an invalid or incomplete sequence (out then holds the text before it).
  bool Append(std::string_view bytes, OnInvalid mode, std::string& out);

 private:
  explicit IconvDecoder(void* cd) : cd_(cd) {}
  void* cd_;  // iconv_t
};

struct Converted {
  std::string text;
  bool complete = true;  // false when kStop ended the conversion early
};

// One-off conversion; an error only when iconv cannot open the conversion.
Expected<Converted> IconvToUtf8(std::string_view bytes, const std::string& from, OnInvalid mode);

}  // namespace quorvel::extract::codepage
