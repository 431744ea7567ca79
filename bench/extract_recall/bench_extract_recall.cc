// Side-by-side recall of our extraction against the command-line tools that read the same formats:
// antiword and catdoc (Word binary), catppt (PowerPoint binary), xls2csv (Excel binary), unrtf in
// text mode (RTF), html2text (HTML), and LibreOffice's own text export (Word binary, DOCX, RTF; XLS
// and XLSX: every sheet as CSV) where the fixture tools are installed. Each tool and gleand's dispatcher (GetText) read every
// test document of the format; both texts are split into words as the tokenizer splits them
// (runs of letters and digits, each CJK character a word of its own, case folded). Per format it
// reports the share of the tool's words that our text contains, lists those it misses, and lists
// the words of ours that the tool's text does not contain: two neighbours glued into one word
// show up there. Goal: at least 0.98 of the tool's words for every format.
//
// Run: bench_extract_recall [--all] (--all lists every extra word, not only the first of a file).
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "extract/convert/convert.h"
#include "sqlite-simple/text_chars.h"
#include "support/measure/scratch_folder.h"
#include "support/measure/tool_launcher.h"
#include "extract/util/utf8/append.h"

namespace {

namespace fs = std::filesystem;
using quorvel::sqlite_simple::CharKind;

constexpr double kGoal = 0.98;

// A tool: a shell command over "$1" (the document) whose standard output is its text.
struct Tool {
  const char* format;
  const char* folder;  // under the fixtures folder
  const char* extension;
  const char* name;
  const char* command;
  bool drop_hash_lines;  // unrtf's "###" lines are its own remarks, not the document's text
  const char* program = nullptr;  // when set, the tool runs only where this program is installed
};

// LibreOffice with a profile of its own beside the output ("$2"), so that it never meets another
// instance's profile.
#define LIBREOFFICE "soffice -env:UserInstallation=file://$(dirname \"$2\")/lo-profile --headless "
// Every sheet into a CSV file of its own (the last filter option, -1), cells as shown (the ninth).
#define LIBREOFFICE_SHEETS                                                                              \
  "o=$(dirname \"$2\")/lo-out; rm -rf \"$o\"; " LIBREOFFICE                                              \
  "--convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1' --outdir \"$o\" " \
  "\"$1\" >/dev/null && cat \"$o\"/*.csv"

const Tool kTools[] = {
    {"DOC", "doc", ".doc", "antiword", "antiword -m UTF-8.txt -w 0 \"$1\"", false},
    {"DOC", "doc", ".doc", "catdoc", "catdoc -d utf-8 -w \"$1\"", false},
    {"PPT", "ppt", ".ppt", "catppt", "catppt -d utf-8 \"$1\"", false},
    {"XLS", "xlx", ".xls", "xls2csv", "xls2csv -d utf-8 \"$1\"", false},
    {"RTF", "rtf", ".rtf", "unrtf --text", "unrtf --text \"$1\"", true},
    {"HTML", "html", ".html", "html2text", "html2text -nobs -utf8 \"$1\"", false},
    {"DOC", "doc", ".doc", "LibreOffice", LIBREOFFICE "--cat \"$1\"", false, "soffice"},
    {"DOCX", "docx", ".docx", "LibreOffice", LIBREOFFICE "--cat \"$1\"", false, "soffice"},
    {"RTF", "rtf", ".rtf", "LibreOffice", LIBREOFFICE "--cat \"$1\"", false, "soffice"},
    {"XLS", "xlx", ".xls", "LibreOffice", LIBREOFFICE_SHEETS, false, "soffice"},
    {"XLSX", "xlxs", ".xlsx", "LibreOffice", LIBREOFFICE_SHEETS, false, "soffice"},
};

bool Installed(const char* program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path == nullptr ? "" : path);
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && ::access((fs::path(folder) / program).c_str(), X_OK) == 0) return true;
  return false;
}

// Why the tools' words that our text lacks are missing, as found in the lists above: the tools'
// own additions, and documents whose damage fails our reader whole.
constexpr const char* kKnownMisses = R"(
== Known causes of the misses listed above
  damaged documents: our readers fail a damaged piece table, ZIP archive or XML part whole, as
    designed (corrupt-clx.doc, not-a-zip.docx, ...); the tools read on. "on documents we read"
    leaves these out.
  antiword: prints footnote and comment numbers ("1").
  catdoc: prints field instructions (HYPERLINK "http://example.com/...").
  catppt: reads only the text atoms of the document's slide list (where PowerPoint keeps the
    titles and bodies of placeholders) and skips every drawing: it prints nothing of a
    presentation written by LibreOffice, which keeps all text in the drawings (deck.ppt), nor
    the text boxes, table cells and notes of outline.ppt, which ours reads ("ours only").
  xls2csv: prints date serial numbers instead of the formatted dates, guesses its own code page
    for BIFF5 strings (ours are Windows-1251 by design) and reads bytes past a string's end.
  unrtf: prints the \info title and cuts words at accented letters ("caf" for "café").
  LibreOffice: glues a note's number to its anchor word ("notedword1"), reads a plain text
    file named .docx or .xls and a damaged RTF file as text (control words and all), recovers
    workbooks whose compound file directory is cut, writes numbers as their cell format shows
    them ("1,234,567", "12.55%") where ours are the stored digits by design, and decodes BIFF5
    strings by the workbook's code page (ours: Windows-1251 by design).
)";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string WithoutHashLines(const std::string& text) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line))
    if (line.rfind("###", 0) != 0) out += line + "\n";
  return out;
}

// The words of text as the tokenizer makes them: runs of letters and digits (combining marks
// continue a run), each CJK ideograph, kana or hangul syllable alone, all case folded.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  const int size = static_cast<int>(text.size());
  auto flush = [&] {
    if (!word.empty()) words.push_back(word);
    word.clear();
  };
  for (int pos = 0; pos < size;) {
    const auto c = quorvel::sqlite_simple::DecodeAt(text.data(), size, pos);
    pos = c.next;
    switch (c.kind) {
      case CharKind::kWord:
        quorvel::extract::utf8::AppendCodePoint(word, c.folded);
        break;
      case CharKind::kMark:
        if (!word.empty()) quorvel::extract::utf8::AppendCodePoint(word, c.folded);
        break;
      case CharKind::kSingle:
        flush();
        quorvel::extract::utf8::AppendCodePoint(word, c.folded);
        flush();
        break;
      case CharKind::kSkip:
        flush();
        break;
    }
  }
  flush();
  return words;
}

std::string Joined(const std::map<std::string, int>& counts, std::size_t limit) {
  std::string out;
  std::size_t n = 0;
  for (const auto& [word, count] : counts) {
    if (n++ == limit) {
      out += " …(" + std::to_string(counts.size() - limit) + " more)";
      break;
    }
    out += " " + word + (count > 1 ? "×" + std::to_string(count) : "");
  }
  return out;
}

std::string OneLine(std::string s) {
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

struct Totals {
  long tool_words = 0;
  long found = 0;
  // The same, over the documents that we read: not those that our reader fails whole (an error
  // and no text), as the reader's design says for damaged files.
  long read_tool_words = 0;
  long read_found = 0;
};

Totals Compare(const Tool& tool, const fs::path& scratch, bool all) {
  Totals totals;
  std::vector<fs::path> files;
  const fs::path folder = fs::path(QUORVEL_FIXTURES) / tool.folder;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file() && e.path().extension() == tool.extension) files.push_back(e.path());
  std::sort(files.begin(), files.end());

  std::printf("\n== %s: %s, %zu documents\n", tool.format, tool.name, files.size());
  if (tool.program != nullptr && !Installed(tool.program)) {
    std::printf("  %s is not installed (scripts/install-deps --fixtures)\n", tool.program);
    return totals;
  }
  for (const auto& file : files) {
    const fs::path out = scratch / "tool.txt";
    fs::remove(out);
    const std::string script = std::string(tool.command) + " >\"$2\" 2>/dev/null";
    if (quorvel::bench::TheLauncher().Run({"sh", "-c", script, "sh", file.string(), out.string()}) < 0) {
      std::printf("  %-24s the tool could not be run\n", file.filename().c_str());
      continue;
    }
    std::string tool_text = ReadFile(out);
    if (tool.drop_hash_lines) tool_text = WithoutHashLines(tool_text);
    const quorvel::extract::TextResult ours = quorvel::extract::convert::GetText(file.string());

    const std::vector<std::string> tool_words = Words(tool_text), our_words = Words(ours.text);
    const std::set<std::string> tool_set(tool_words.begin(), tool_words.end());
    const std::set<std::string> our_set(our_words.begin(), our_words.end());
    std::map<std::string, int> missed, extra;
    long found = 0;
    for (const auto& w : tool_words) {
      if (our_set.count(w)) {
        ++found;
      } else {
        ++missed[w];
      }
    }
    for (const auto& w : our_words)
      if (!tool_set.count(w)) ++extra[w];
    totals.tool_words += static_cast<long>(tool_words.size());
    totals.found += found;
    if (ours.error.empty() || !ours.text.empty()) {
      totals.read_tool_words += static_cast<long>(tool_words.size());
      totals.read_found += found;
    }

    std::printf("  %-24s tool %5zu words, ours %5zu, found %5ld", file.filename().c_str(), tool_words.size(),
                our_words.size(), found);
    if (!tool_words.empty())
      std::printf(" (%.3f)", static_cast<double>(found) / static_cast<double>(tool_words.size()));
    std::printf("\n");
    if (!ours.error.empty()) std::printf("    our error: %s\n", OneLine(ours.error).c_str());
    if (!missed.empty()) std::printf("    missed:%s\n", Joined(missed, all ? missed.size() : 40).c_str());
    if (!extra.empty()) std::printf("    ours only:%s\n", Joined(extra, all ? extra.size() : 40).c_str());
  }
  return totals;
}

}  // namespace

int main(int argc, char** argv) {
  quorvel::bench::TheLauncher().Start();  // first, while this process is still small
  const bool all = argc > 1 && std::string_view(argv[1]) == "--all";
  quorvel::bench::ScratchFolder scratch("bench_extract_recall");

  std::vector<std::string> summary;
  for (const Tool& tool : kTools) {
    const Totals t = Compare(tool, scratch.path(), all);
    if (t.tool_words == 0 && tool.program != nullptr && !Installed(tool.program)) continue;
    const auto share = [](long found, long words) {
      return words ? static_cast<double>(found) / static_cast<double>(words) : 1.0;
    };
    const double all_share = share(t.found, t.tool_words), read_share = share(t.read_found, t.read_tool_words);
    char line[200];
    std::snprintf(line, sizeof line, "  %-5s %-13s tool words %6ld, found %6ld, share %.4f; on documents we read %.4f %s",
                  tool.format, tool.name, t.tool_words, t.found, all_share, read_share,
                  all_share >= kGoal ? "(goal met)" : "(below the goal of 0.98)");
    summary.push_back(line);
  }
  std::printf("\n== Share of the tool's words that our text contains\n");
  for (const auto& line : summary) std::printf("%s\n", line.c_str());
  std::printf("%s", kKnownMisses);
  return 0;
}
