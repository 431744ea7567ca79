#pragma once
// Builds small compound files in memory with libgsf, for cases no office program writes on
// purpose: hand-made piece tables and record streams.
#include <gsf/gsf.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::testing {

// Top-level streams, by name, with their bytes.
using Streams = std::vector<std::pair<std::string, std::string>>;

inline std::vector<std::uint8_t> BuildCompoundFile(const Streams& streams) {
  GsfOutput* sink = gsf_output_memory_new();
  GsfOutfile* ole = gsf_outfile_msole_new(sink);
  for (const auto& [name, bytes] : streams) {
    GsfOutput* child = gsf_outfile_new_child(ole, name.c_str(), FALSE);
    gsf_output_write(child, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
    gsf_output_close(child);
    g_object_unref(child);
  }
  gsf_output_close(GSF_OUTPUT(ole));
  g_object_unref(ole);
  const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink));
  std::vector<std::uint8_t> out(data, data + gsf_output_size(sink));
  g_object_unref(sink);
  if (out.empty()) throw std::runtime_error("libgsf wrote no compound file");
  return out;
}

inline void PutU16(std::string& s, std::size_t at, std::uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

inline void PutU32(std::string& s, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::string U32(std::uint32_t v) {
  std::string s(4, '\0');
  PutU32(s, 0, v);
  return s;
}

// UTF-16LE bytes of an ASCII or BMP text given as UTF-16.
inline std::string Utf16Le(std::u16string_view text) {
  std::string s;
  for (char16_t c : text) {
    s += static_cast<char>(c & 0xFF);
    s += static_cast<char>(c >> 8);
  }
  return s;
}

}  // namespace quorvel::testing
