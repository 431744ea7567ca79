#pragma once
// A minimal Word binary document: a FIB with the piece-table fields, the pieces' bytes after it,
// and a table stream holding the CLX.
#include <cstdint>
#include <string>
#include <vector>

#include "extract/doc/compound_file_builder.h"

namespace quorvel::testing {

struct Piece {
  std::string bytes;  // as stored: one byte per character, or UTF-16LE
  bool eight_bit;
  std::uint32_t chars() const {
    return static_cast<std::uint32_t>(eight_bit ? bytes.size() : bytes.size() / 2);
  }
};

struct WordStreams {
  std::string word;   // "WordDocument"
  std::string table;  // the table stream the FIB names
  bool table1 = true;
};

inline constexpr std::size_t kTextStart = 1024;

// The CLX of pieces laid out one after another from kTextStart; prefix goes in front of it.
inline std::string MakeClx(const std::vector<Piece>& pieces, const std::string& prefix = "") {
  std::string cps, pcds;
  std::uint32_t cp = 0, at = kTextStart;
  cps += U32(0);
  for (const Piece& p : pieces) {
    cp += p.chars();
    cps += U32(cp);
    std::string pcd(8, '\0');
    PutU32(pcd, 2, p.eight_bit ? (at * 2) | 0x40000000u : at);
    pcds += pcd;
    at += static_cast<std::uint32_t>(p.bytes.size());
  }
  return prefix + '\x02' + U32(static_cast<std::uint32_t>(cps.size() + pcds.size())) + cps + pcds;
}

inline WordStreams MakeWordDocument(const std::vector<Piece>& pieces, const std::string& clx) {
  WordStreams w;
  w.word.assign(kTextStart, '\0');
  PutU16(w.word, 0, 0xA5EC);
  w.word[11] = 0x02;  // the table stream is "1Table"
  const std::uint32_t fc_clx = 16;  // some bytes ahead of the CLX, as in real table streams
  w.table = std::string(fc_clx, '\0') + clx;
  PutU32(w.word, 418, fc_clx);
  PutU32(w.word, 422, static_cast<std::uint32_t>(clx.size()));
  for (const Piece& p : pieces) w.word += p.bytes;
  return w;
}

inline WordStreams MakeWordDocument(const std::vector<Piece>& pieces) {
  return MakeWordDocument(pieces, MakeClx(pieces));
}

inline std::vector<std::uint8_t> BuildWordFile(const WordStreams& w) {
  return BuildCompoundFile({{"WordDocument", w.word}, {w.table1 ? "1Table" : "0Table", w.table}});
}

}  // namespace quorvel::testing
