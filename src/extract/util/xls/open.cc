#include "extract/util/ole_file.h"
#include "extract/util/xls/guards.h"
#include "extract/util/xls/workbook.h"
#include "util/log/log.h"

namespace quorvel::extract::xls {

namespace {

Expected<std::unique_ptr<WorkBook>> FromOle(const OleFile& ole) {
  for (const char* name : {"Book", "Workbook"}) {
    if (!ole.HasStream(name)) continue;
    auto stream = ole.ReadStream(name);
    if (!stream) return Fail(std::string("xls: cannot read the ") + name + " stream");
    return newWorkBookFromOle2(std::move(*stream));
  }
  return Fail(kNoWorkbookStream);
}

}  // namespace

std::unique_ptr<WorkBook> newWorkBookFromOle2(std::vector<std::uint8_t> stream) {
  LOGD("start book parse0 ");
  return std::make_unique<WorkBook>(std::move(stream));
}

Expected<std::unique_ptr<WorkBook>> OpenReader(const std::uint8_t* data, std::size_t size) {
  auto ole = OleFile::FromBytes(data, size);
  if (!ole) return tl::unexpected(ole.error());
  return FromOle(**ole);
}

Expected<std::unique_ptr<WorkBook>> Open(const std::string& path, const std::string& charset) {
  auto ole = OleFile::Open(path);
  if (!ole) return tl::unexpected(ole.error());
  LOGD("start xls parse0 ");
  return FromOle(**ole);
}

}  // namespace quorvel::extract::xls
