#pragma once
// An Excel binary workbook (BIFF8 or BIFF5) read straight from its workbook stream: one pass over
// the whole stream for the global records, then each sheet read once from its own offset, its
// value cells written to one text buffer as they come, each followed by ",".
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "extract/util/byte_reader.h"
#include "extract/util/numfmt/number_format.h"
#include "extract/util/text_result.h"
#include "extract/util/xls/date_format.h"
#include "util/base/error.h"

namespace quorvel::extract::xls {

struct Record;
class WorkBook;

// A cell format; only its number format decides how a cell reads.
struct Xf {
  std::uint16_t Font = 0;
  std::uint16_t Format = 0;
};

// The BOUNDSHEET record of a sheet.
struct boundsheet {
  std::uint32_t Filepos = 0;  // stream offset of the sheet's BOF record
  std::uint8_t Visible = 0;
  std::uint8_t Type = 0;
};

class WorkSheet {
 public:
  WorkSheet(boundsheet bs, WorkBook* wb, std::string name)
      : bs(bs), wb(wb), Name(std::move(name)), Visibility(bs.Visible) {}

  boundsheet bs;
  WorkBook* wb;
  std::string Name;  // UTF-8
  std::uint8_t Visibility;
  bool parsed = false;

  // Reads the sheet's records from its offset until its EOF record, the text limit or a guard.
  void parse();

 private:
  // One sheet record; prev_id is the type of the record right before it.
  void parseBof(Record& rec, std::uint16_t prev_id);
};

class WorkBook {
 public:
  // The workbook on its stream, with the global records read (the first pass).
  explicit WorkBook(std::vector<std::uint8_t> stream);
  WorkBook(const WorkBook&) = delete;
  WorkBook& operator=(const WorkBook&) = delete;

  bool Is5ver = false;  // a BOF of a version other than BIFF8 was seen
  std::uint16_t Type = 0;
  std::uint16_t Codepage = 0;  // read, not used: BIFF5 strings are always Windows-1251
  std::vector<Xf> Xfs;
  std::map<std::uint16_t, std::string> Formats;  // format texts (UTF-8) by format number
  std::vector<WorkSheet> sheets;
  std::vector<std::string> sst;  // the shared strings (UTF-8), by index
  std::uint16_t dateMode = 0;    // 1: dates count from 1904
  std::string Fbuf;              // the text of the sheets read so far
  std::size_t Limit = kTextLimit;

  // What a cell format means for its numbers, worked out once per format number.
  struct FormatKind {
    bool is_date = false;          // NUMBER and built-in-range RK cells write dates
    bool keeps_rk_number = false;  // workbook-defined formats: RK cells stay numbers
    std::optional<numfmt::NumberFormat> pattern;  // the FORMAT record's text, when there is one
  };
  const FormatKind& KindOf(std::uint16_t format) const;

  // Reads the sheet at index i once; nullptr past the list.
  WorkSheet* GetSheet(std::size_t i);

  const std::vector<std::uint8_t>& stream() const { return stream_; }

 private:
  void Parse();
  void parseBof(Record& rec);  // one global record
  void readSst(ByteReader& body);
  void continueSst(ByteReader& body);
  void readSharedStrings(ByteReader& body);
  void addSheet(ByteReader& body);

  friend class WorkSheet;

  std::vector<std::uint8_t> stream_;
  ByteReader rs;
  // Records read by all sheets together: sheets whose offsets overlap would otherwise read the
  // same records again and again.
  std::uint64_t sheet_records_ = 0;
  mutable std::map<std::uint16_t, FormatKind> format_kinds_;
  // The shared strings while the pass reads them: a string cut by a record end grows in place.
  std::vector<std::u16string> sst16_;
  bool sst_skipped_ = false;
  std::uint32_t continue_utf16 = 0;
  std::uint32_t continue_rich = 0;  // bytes, not runs
  std::uint32_t continue_apsb = 0;
};

// Throws ExtractFailure(failure) when the process's heap is over the limit; logs the count.
void CheckHeap(std::uint64_t records, const char* failure);

// The workbook of a compound file held in memory; the "Book" stream is preferred to "Workbook".
// Raises ExtractFailure when it is no compound file or has no readable workbook stream.
std::unique_ptr<WorkBook> OpenReader(const std::uint8_t* data, std::size_t size);

// The workbook of the compound file at path. charset is accepted for callers that name one; the
// strings' own encodings decide. Raises as OpenReader does, and when the file cannot be opened.
std::unique_ptr<WorkBook> Open(const std::string& path, const std::string& charset);

// A workbook on a bare workbook stream.
std::unique_ptr<WorkBook> newWorkBookFromOle2(std::vector<std::uint8_t> stream);

}  // namespace quorvel::extract::xls
