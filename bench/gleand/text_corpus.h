#pragma once
// The benchmarks' folder of plain-text files: the same paragraphs in four character sets, each
// file under the text limit so that every byte is converted.
#include <iconv.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel::bench::gleand {

struct TextFile {
  std::string path;
  std::string charset;  // as iconv names it; "UTF-8" files are read with cat
};

struct Corpus {
  std::vector<TextFile> files;
  std::uint64_t bytes = 0;
};

inline std::string Encode(const std::string& utf8, const char* charset) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
  std::string out(utf8.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size(), out_left = out.size();
  char* dst = out.data();
  const std::size_t rc = iconv(cd, &in, &in_left, &dst, &out_left);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) throw std::runtime_error("iconv");
  out.resize(out.size() - out_left);
  return out;
}

// About size bytes of UTF-8 made of the paragraph, in lines.
inline std::string Repeat(const std::string& paragraph, std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) text += std::to_string(i) + " " + paragraph + "\r\n";
  return text;
}

// Four files per character set, each under the text limit so every byte is converted.
inline Corpus MakeCorpus(const std::filesystem::path& dir) {
  const std::string chinese =
      "季度报告涵盖收入、成本和招聘。文档搜索服务在本机上查找文件的名称和内容，并保持索引与文件同步。";
  const std::string english =
      "The quarterly report covers revenue, costs and hiring; the search service keeps its index current.";
  const std::string french = "Le rapport trimestriel décrit les recettes, les coûts et l'embauche à Genève.";
  struct Kind {
    const char* name;
    const char* charset;
    std::string text;
    bool bom;
  } kinds[] = {
      {"utf8", "UTF-8", Repeat(english + " " + chinese, 600000), false},
      {"gbk", "GBK", Repeat(chinese, 600000), false},
      {"utf16", "UTF-16LE", Repeat(english + " " + chinese, 600000), true},
      {"cp1252", "CP1252", Repeat(french + " " + english, 600000), false},
  };
  Corpus corpus;
  for (const auto& kind : kinds) {
    const std::string bytes = (kind.bom ? std::string("\xFF\xFE") : std::string()) + Encode(kind.text, kind.charset);
    for (int i = 0; i < 4; ++i) {
      const std::string path = (dir / (std::string(kind.name) + "-" + std::to_string(i) + ".txt")).string();
      std::ofstream(path, std::ios::binary) << bytes;
      corpus.files.push_back({path, kind.charset});
      corpus.bytes += bytes.size();
    }
  }
  return corpus;
}

}  // namespace quorvel::bench::gleand
