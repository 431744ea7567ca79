// Streaming of one worksheet's rows: <row> elements with <c r= t= s=> cells holding <v> values or
// <is> inline strings. Row numbers are not used: rows come in the order they are stored.
#include <charconv>

#include "extract/util/xml/member_text.h"
#include "extract/xlxs/rich_text.h"
#include "extract/xlxs/workbook.h"

namespace quorvel::extract::xlxs {
namespace {

// The 1-based column of a reference such as "AB12"; 0 when it has none or it is out of range.
std::size_t ColumnOf(std::string_view ref) {
  std::size_t col = 0, i = 0;
  for (; i < ref.size(); ++i) {
    char c = ref[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    col = col * 26 + static_cast<std::size_t>(c - 'A' + 1);
    if (col > kMaxColumns) return 0;
  }
  return i == 0 ? 0 : col;
}

class RowEvents : public xml::XmlEvents {
 public:
  explicit RowEvents(const std::function<bool(const RowCells&)>& on_row) : on_row_(on_row) {}

  void Start(std::string_view local, const char** attrs) override {
    if (local == "row") {
      cells_.clear();
      columns_.clear();
      in_row_ = true;
    } else if (local == "c" && in_row_) {
      std::size_t col = ColumnOf(xml::AttrValue(attrs, "r"));
      if (col == 0) col = columns_.empty() ? 1 : columns_.back() + 1;
      in_cell_ = col <= kMaxColumns;
      if (!in_cell_) return;
      cells_.push_back({std::string(xml::AttrValue(attrs, "t")), 0, {}, {}});
      std::string_view s = xml::AttrValue(attrs, "s");
      std::from_chars(s.data(), s.data() + s.size(), cells_.back().style);
      columns_.push_back(col);
    } else if (in_cell_ && local == "v") {
      in_value_ = true;
    } else if (in_cell_) {
      inline_text_.Start(local);
    }
  }

  void End(std::string_view local) override {
    inline_text_.End(local);
    if (local == "v") {
      in_value_ = false;
    } else if (local == "c") {
      in_cell_ = false;
    } else if (local == "row" && in_row_) {
      in_row_ = false;
      if (!on_row_(Layout())) done = true;
    }
  }

  void Text(std::string_view data, bool) override {
    if (!in_cell_) return;
    if (in_value_) cells_.back().value.append(data);
    else if (inline_text_.InText()) cells_.back().inline_text.append(data);
  }

 private:
  // Column A up to the last cell that shows something.
  RowCells Layout() const {
    RowCells row;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
      const RawCell& cell = cells_[i];
      if (cell.value.empty() && cell.inline_text.empty()) continue;
      std::size_t col = columns_[i];
      if (row.size() < col) row.resize(col, nullptr);
      row[col - 1] = &cell;
    }
    return row;
  }

  const std::function<bool(const RowCells&)>& on_row_;
  std::vector<RawCell> cells_;
  std::vector<std::size_t> columns_;
  bool in_row_ = false, in_cell_ = false, in_value_ = false;
  RichTextState inline_text_;
};

}  // namespace

Expected<void> Workbook::ForEachRow(const Sheet& sheet, const std::function<bool(const RowCells&)>& on_row) {
  if (!sheet.member) return Fail("sheet '" + sheet.name + "' has no part in the archive");
  RowEvents events(on_row);
  auto walked = xml::ParseMember<bool>(*archive_, *sheet.member, [&](const xml::XmlSource& source) -> Expected<bool> {
    auto w = xml::Walk(source, events);
    if (!w) return tl::unexpected(w.error());
    return true;
  });
  if (!walked) return tl::unexpected(walked.error());
  return {};
}

}  // namespace quorvel::extract::xlxs
