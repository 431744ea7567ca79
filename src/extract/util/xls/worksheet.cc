#include "extract/util/xls/biff_string.h"
#include "extract/util/utf8/append.h"
#include "extract/util/xls/cell_text.h"
#include "extract/util/xls/guards.h"
#include "extract/util/xls/records.h"
#include "extract/util/xls/workbook.h"

namespace quorvel::extract::xls {

void WorkSheet::parse() {
  ByteReader rs(wb->stream());
  rs.Seek(bs.Filepos);
  std::uint16_t prev_id = 0;
  std::uint64_t& count = wb->sheet_records_;
  Record rec;
  while (NextRecord(rs, rec)) {
    parseBof(rec, prev_id);
    prev_id = rec.id;
    if (wb->Fbuf.size() > wb->Limit || rec.id == kEof) break;
    ++count;
    CheckHeap(count, kSheetMemoryIssue);
    // The sheets of a sound workbook are parts of the stream, so together they never reach the
    // count at which the global pass gives up.
    if (count >= kMaxRecords) throw ExtractFailure(kSheetLoopIssue);
  }
  parsed = true;
}

void WorkSheet::parseBof(Record& rec, std::uint16_t prev_id) {
  ByteReader& body = rec.body;
  std::string& out = wb->Fbuf;
  switch (rec.id) {
    case kLabelSst: {
      body.Skip(6);  // row, column, XF
      std::uint32_t index = body.U32();
      if (index >= wb->sst.size()) throw ExtractFailure(kFileIssue);
      out += wb->sst[index];
      out += ',';
      break;
    }
    case kLabel: {
      body.Skip(6);
      std::uint16_t n = body.U16();
      utf8::AppendUtf16(out, get_string(body, n, wb->Is5ver).text);
      out += ',';
      break;
    }
    case kString: {
      if (prev_id != kFormula) break;
      std::uint16_t n = body.U16();
      BiffString s = get_string(body, n, wb->Is5ver);
      // A cached text cut by the record end is left out whole.
      if (s.missing_chars == 0) utf8::AppendUtf16(out, s.text);
      out += ',';
      break;
    }
    case kNumber: {
      body.Skip(4);
      NumberCol cell;
      cell.Index = body.U16();
      cell.Float = body.F64();
      out += cell.String(*wb);
      out += ',';
      break;
    }
    case kRk: {
      body.Skip(4);
      XfRk cell;
      cell.Index = body.U16();
      cell.Rk.value = body.U32();
      out += cell.String(*wb);
      out += ',';
      break;
    }
    case kMulRk: {
      if (body.size() < 6) ByteReader::Violation();
      std::size_t pairs = (body.size() - 6) / 6;
      body.Skip(4);  // row, first column
      // Each value ends with "," as if it were an RK record of its own: joined without one,
      // the cells 1, 2 and 3 would read as the number 123 and none of them could be found.
      for (std::size_t i = 0; i < pairs; ++i) {
        XfRk cell;
        cell.Index = body.U16();
        cell.Rk.value = body.U32();
        out += cell.String(*wb);
        out += ',';
      }
      if (pairs == 0) out += ',';
      break;
    }
    case kMulBlank:
      out += ',';
      break;
    default:
      break;  // FORMULA, BLANK, ROW, HLINK, WINDOW2, BOF and the rest write nothing
  }
}

}  // namespace quorvel::extract::xls
