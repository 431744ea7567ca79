/*
 * Turns the XML of four small workbook parts into plain structs, and relationship targets into
 * archive paths. Each parser pairs one handler with Run: the walk feeds tags and text to the
 * handler, which gathers them in its result member. Handlers carry state for a single walk, so
 * each call starts from a fresh one.
 */
#include "extract/xlxs/workbook_parts.h"

#include <charconv>
#include <string_view>

#include "extract/xlxs/rich_text.h"

namespace quorvel::extract::xlxs {
namespace {

// The whole text must be a number that fits an int: "14" gives 14, while "14a", " 14", an empty
// text or an overflow gives the fallback.
int ToInt(std::string_view s, int fallback) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return (ec == std::errc() && end == s.data() + s.size()) ? v : fallback;
}

bool IsTrue(std::string_view s) { return s == "1" || s == "true"; }

// Works with any handler that has a result member, whose type becomes the return type. If the walk
// fails, what was gathered up to then is dropped and only the error comes back.
template <typename Events>
auto Run(const xml::XmlSource& source, Events events) -> Expected<decltype(events.result)> {
  auto walked = xml::Walk(source, events);
  if (!walked) return tl::unexpected(walked.error());
  // The explicit move is needed because a member of a local is not moved implicitly on return.
  return std::move(events.result);
}

struct RelEvents : xml::XmlEvents {
  std::vector<Relationship> result;
  void Start(std::string_view local, const char** attrs) override {
    if (local != "Relationship") return;
    result.push_back({std::string(xml::AttrValue(attrs, "Id")), std::string(xml::AttrValue(attrs, "Type")),
                      std::string(xml::AttrValue(attrs, "Target"))});
  }
};

struct WorkbookEvents : xml::XmlEvents {
  WorkbookInfo result;
  void Start(std::string_view local, const char** attrs) override {
    if (local == "sheet") {
      result.sheets.push_back({std::string(xml::AttrValue(attrs, "name")), std::string(xml::AttrValue(attrs, "id"))});
    } else if (local == "workbookPr") {
      result.date1904 = IsTrue(xml::AttrValue(attrs, "date1904"));
    }
  }
};

struct SharedStringEvents : xml::XmlEvents {
  std::vector<std::string> result;
  RichTextState rich;
  bool in_si = false;
  void Start(std::string_view local, const char**) override {
    if (local == "si") {
      // The entry is added at the start tag, so an empty item still takes its place: cells refer
      // to shared strings by position.
      result.emplace_back();
      in_si = true;
    } else {
      rich.Start(local);
    }
  }
  void End(std::string_view local) override {
    if (local == "si") in_si = false;
    else rich.End(local);
  }
  void Text(std::string_view data, bool) override {
    // Text may come in several pieces and from several runs, so it is appended. The in_si test
    // also keeps back() from being called before there is an entry.
    if (in_si && rich.InText()) result.back().append(data);
  }
};

struct StyleEvents : xml::XmlEvents {
  Styles result;
  bool in_cell_xfs = false;
  void Start(std::string_view local, const char** attrs) override {
    if (local == "numFmt") {
      // An id that is not a number lands under -1; a repeated id keeps its last code.
      result.format_codes[ToInt(xml::AttrValue(attrs, "numFmtId"), -1)] = std::string(xml::AttrValue(attrs, "formatCode"));
    } else if (local == "cellXfs") {
      in_cell_xfs = true;
    } else if (local == "xf" && in_cell_xfs) {
      // A bad id still adds an entry, 0 (the General format), so later indexes do not shift.
      result.cell_format_ids.push_back(ToInt(xml::AttrValue(attrs, "numFmtId"), 0));
    }
  }
  void End(std::string_view local) override {
    if (local == "cellXfs") in_cell_xfs = false;
  }
};

}  // namespace

Expected<std::vector<Relationship>> ParseRelationships(const xml::XmlSource& source) {
  return Run(source, RelEvents{});
}
Expected<WorkbookInfo> ParseWorkbook(const xml::XmlSource& source) { return Run(source, WorkbookEvents{}); }
Expected<std::vector<std::string>> ParseSharedStrings(const xml::XmlSource& source) {
  return Run(source, SharedStringEvents{});
}
Expected<Styles> ParseStyles(const xml::XmlSource& source) { return Run(source, StyleEvents{}); }

std::string ResolveTarget(const std::string& base_folder, const std::string& target) {
  // A leading "/" means the package root, so the base folder is ignored: "/xl/styles.xml" becomes
  // "xl/styles.xml".
  std::string joined = !target.empty() && target[0] == '/' ? target.substr(1) : base_folder + target;
  // Lexical clean-up of "." and ".." segments.
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t slash = joined.find('/', start);
    if (slash == std::string::npos) slash = joined.size();
    std::string seg = joined.substr(start, slash - start);
    if (seg == "..") {
      // A ".." with nothing left to drop is ignored, so the result cannot climb above the root.
      // For example, "xl/" with "../docProps/./app.xml" gives "docProps/app.xml".
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    start = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

}  // namespace quorvel::extract::xlxs
