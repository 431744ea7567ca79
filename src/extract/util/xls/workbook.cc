#include "extract/util/xls/workbook.h"

#include "extract/util/utf8/append.h"
#include "extract/util/xls/biff_string.h"
#include "extract/util/xls/guards.h"
#include "extract/util/xls/heap.h"
#include "extract/util/xls/records.h"
#include "util/log/log.h"

namespace quorvel::extract::xls {

void CheckHeap(std::uint64_t records, const char* failure) {
  if (records % kHeapCheckInterval != 0) return;
  LOGD("loop book ", records);
  if (HeapInUse() > kHeapLimit) throw ExtractFailure(failure);
}

WorkBook::WorkBook(std::vector<std::uint8_t> stream) : stream_(std::move(stream)), rs(stream_) {
  Parse();
}

WorkSheet* WorkBook::GetSheet(std::size_t i) {
  if (i >= sheets.size()) return nullptr;
  if (!sheets[i].parsed) sheets[i].parse();
  return &sheets[i];
}

void WorkBook::Parse() {
  LOGD("start book parse ");
  rs.Seek(0);
  std::uint16_t last_non_continue = 0;
  std::uint64_t count = 0;
  Record rec;
  while (NextRecord(rs, rec)) {
    if (rec.id == kContinue) {
      if (last_non_continue == kSst) continueSst(rec.body);
    } else {
      parseBof(rec);
      last_non_continue = rec.id;
    }
    ++count;
    CheckHeap(count, kBookMemoryIssue);
    if (count >= kMaxRecords) throw ExtractFailure(kBookLoopIssue);
  }
  sst.reserve(sst16_.size());
  for (const std::u16string& s : sst16_) sst.push_back(utf8::FromUtf16(s));
  sst16_ = {};
}

void WorkBook::parseBof(Record& rec) {
  ByteReader& body = rec.body;
  switch (rec.id) {
    case kBof:
      // A body too short for the whole BOF header (version, type, build, year, two flag words)
      // counts as an older version, as BIFF5's shorter header does.
      if (body.size() < kBofHeaderSize || body.U16At(0) != kBiff8Version) Is5ver = true;
      if (body.size() >= 4) Type = body.U16At(2);
      break;
    case kDateMode:
      dateMode = body.U16();
      break;
    case kCodepage:
      Codepage = body.U16();
      break;
    case kFormat: {
      std::uint16_t index = body.U16();
      // BIFF5 counts the format text's characters in one byte, BIFF8 in two.
      std::uint32_t n = Is5ver ? body.U8() : body.U16();
      Formats[index] = utf8::FromUtf16(get_string(body, n, Is5ver).text);
      break;
    }
    case kXf: {
      Xf xf;
      xf.Font = body.U16();
      xf.Format = body.U16();
      Xfs.push_back(xf);
      break;
    }
    case kBoundSheet:
      addSheet(body);
      break;
    case kSst:
      readSst(body);
      break;
    default:
      break;  // FONT and every other record: nothing the text needs
  }
}

void WorkBook::addSheet(ByteReader& body) {
  boundsheet bs;
  bs.Filepos = body.U32();
  bs.Visible = body.U8();
  bs.Type = body.U8();
  std::uint8_t n = body.U8();
  sheets.emplace_back(bs, this, utf8::FromUtf16(get_string(body, n, Is5ver).text));
}

void WorkBook::readSst(ByteReader& body) {
  body.U32();  // total number of string uses
  std::uint32_t count = body.U32();
  sst16_.clear();
  continue_utf16 = continue_rich = continue_apsb = 0;
  sst_skipped_ = count > kMaxSharedStrings;
  if (!sst_skipped_) readSharedStrings(body);
}

// Strings one after another until the record ends; a cut string stays last, with what is still
// to come of it kept for the next CONTINUE record.
void WorkBook::readSharedStrings(ByteReader& body) {
  while (body.remaining() >= 2) {
    std::uint16_t n = body.U16();
    BiffString s = get_string(body, n, Is5ver);
    sst16_.push_back(std::move(s.text));
    continue_utf16 = s.missing_chars;
    continue_rich = s.pending_rich;
    continue_apsb = s.pending_apsb;
    if (s.cut()) return;
  }
}

void WorkBook::continueSst(ByteReader& body) {
  if (sst_skipped_) return;
  if (continue_utf16 > 0 && !sst16_.empty()) {
    continue_utf16 = ContinueChars(body, continue_utf16, sst16_.back());
    if (continue_utf16 > 0) return;
  }
  // Rich-text runs and phonetic data that the last record cut off open this one.
  SkipPending(body, continue_rich);
  SkipPending(body, continue_apsb);
  if (continue_rich > 0 || continue_apsb > 0) return;
  readSharedStrings(body);
}

}  // namespace quorvel::extract::xls
