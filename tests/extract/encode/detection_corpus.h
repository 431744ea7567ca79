#pragma once
// Test and benchmark helper: the same sentences in the common character sets, cut on character
// boundaries to a given number of bytes, for measuring how often detection reads them right.
#include <iconv.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel::extract::testing {

struct EncodingRow {
  const char* label;
  const char* charset;  // as iconv names it
  bool bom = false;     // a UTF-16 byte-order mark ahead of the text
  std::string text;     // UTF-8
};

struct Sample {
  std::string bytes;     // in the row's set
  std::string original;  // the same text in UTF-8
};

inline const std::vector<EncodingRow>& EncodingRows() {
  static const std::string zh =
      "国家图书馆藏书目录收录了全国出版的图书。文档搜索服务在本机上查找文件的名称和内容，并保持索引与文件同步。"
      "季度报告涵盖收入、成本和招聘情况。春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。会议纪要已经发送给各部门负责人。";
  static const std::string zh_hant =
      "國家圖書館藏書目錄收錄了全國出版的圖書。文件搜尋服務在本機上查找檔案的名稱和內容，並保持索引與檔案同步。"
      "季度報告涵蓋收入、成本和招聘情況。春眠不覺曉，處處聞啼鳥。夜來風雨聲，花落知多少。會議紀要已經發送給各部門負責人。";
  static const std::string ja =
      "国立図書館の蔵書目録には全国で出版された図書が収められています。文書検索サービスはこのコンピューターで"
      "ファイルの名前と内容を探し、索引をファイルと同期させます。四半期報告は売上、費用と採用を扱います。";
  static const std::string ko =
      "국립도서관 장서 목록에는 전국에서 출판된 도서가 수록되어 있습니다. 문서 검색 서비스는 이 컴퓨터에서 "
      "파일의 이름과 내용을 찾고 색인을 파일과 동기화합니다. 분기 보고서는 매출, 비용 및 채용을 다룹니다. ";
  static const std::string ru =
      "Каталог национальной библиотеки содержит книги, изданные по всей стране. Служба поиска документов "
      "находит на этом компьютере имена и содержимое файлов и держит указатель в согласии с файлами. ";
  static const std::string fr =
      "Le catalogue de la bibliothèque nationale réunit les livres publiés dans tout le pays. Le service de "
      "recherche trouve les noms et le contenu des fichiers ; l'index reste à jour. Été, hôtel, garçon, cœur. ";
  static const std::vector<EncodingRow> rows = {
      {"UTF-8", "UTF-8", false, zh},
      {"GB18030", "GB18030", false, zh},
      {"Big5", "BIG5", false, zh_hant},
      {"Shift_JIS", "SHIFT_JIS", false, ja},
      {"EUC-KR", "EUC-KR", false, ko},
      {"UTF-16LE+BOM", "UTF-16LE", true, zh},
      {"UTF-16LE", "UTF-16LE", false, zh},
      {"UTF-16BE", "UTF-16BE", false, zh},
      {"Windows-1251", "CP1251", false, ru},
      {"Windows-1252", "CP1252", false, fr},
  };
  return rows;
}

// The UTF-8 characters of text, each encoded alone in the set.
inline std::vector<std::pair<std::string, std::string>> EncodeEach(const std::string& utf8, const char* charset) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv_open ") + charset);
  std::vector<std::pair<std::string, std::string>> chars;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t n = 1;
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead >= 0xF0) n = 4;
    else if (lead >= 0xE0) n = 3;
    else if (lead >= 0xC0) n = 2;
    std::string one = utf8.substr(i, n);
    char out[16];
    char* in = one.data();
    std::size_t in_left = one.size(), out_left = sizeof out;
    char* dst = out;
    if (iconv(cd, &in, &in_left, &dst, &out_left) == static_cast<std::size_t>(-1)) {
      iconv_close(cd);
      throw std::runtime_error(std::string("iconv to ") + charset + ": " + one);
    }
    chars.emplace_back(std::string(out, sizeof out - out_left), one);
    i += n;
  }
  iconv_close(cd);
  return chars;
}

// count samples of the row, each at most size bytes (byte-order mark included), starting at
// different characters of the repeated text and ending on a character boundary.
inline std::vector<Sample> SamplesOf(const EncodingRow& row, std::size_t size, int count) {
  std::string text = row.text;
  while (text.size() < 3 * size + 2000) text += row.text;
  const auto chars = EncodeEach(text, row.charset);
  std::vector<Sample> samples;
  for (int k = 0; k < count; ++k) {
    Sample s;
    if (row.bom) {
      // The mark converts to U+FEFF, which stays part of the text.
      s.bytes = row.charset[6] == 'B' ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
      s.original = "\uFEFF";
    }
    for (std::size_t i = static_cast<std::size_t>(k) * 37 % 400; i < chars.size(); ++i) {
      if (s.bytes.size() + chars[i].first.size() > size) break;
      s.bytes += chars[i].first;
      s.original += chars[i].second;
    }
    samples.push_back(std::move(s));
  }
  return samples;
}

}  // namespace quorvel::extract::testing
