#pragma once
// Builds small workbook streams record by record, for the cases that no spreadsheet program
// writes on purpose (strings cut at chosen points, broken indexes, runaway record counts).
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::test::biff {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
inline Bytes U8(std::uint8_t v) { return {v}; }
inline Bytes U16(std::uint16_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8)}; }
inline Bytes U32(std::uint32_t v) { return Cat({U16(std::uint16_t(v)), U16(std::uint16_t(v >> 16))}); }
inline Bytes F64(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof d);
  return Cat({U32(std::uint32_t(bits)), U32(std::uint32_t(bits >> 32))});
}
// Characters of a BIFF8 string after its count: flags byte, then 8-bit or 16-bit units.
inline Bytes Chars8(const std::string& latin1) {
  Bytes out{0x00};
  out.insert(out.end(), latin1.begin(), latin1.end());
  return out;
}
inline Bytes Chars16(const std::u16string& text) {
  Bytes out{0x01};
  for (char16_t c : text) {
    out.push_back(std::uint8_t(c));
    out.push_back(std::uint8_t(c >> 8));
  }
  return out;
}
inline Bytes Record(std::uint16_t id, const Bytes& body) {
  return Cat({U16(id), U16(std::uint16_t(body.size())), body});
}

// Cell record bodies (row 0, column 0).
inline Bytes RkBody(std::uint16_t xf, std::uint32_t rk) { return Cat({U32(0), U16(xf), U32(rk)}); }
inline Bytes NumberBody(std::uint16_t xf, double v) { return Cat({U32(0), U16(xf), F64(v)}); }
inline Bytes LabelSstBody(std::uint32_t index) { return Cat({U32(0), U16(0), U32(index)}); }
inline Bytes Label8Body(const std::string& text) {
  return Cat({U32(0), U16(0), U16(std::uint16_t(text.size())), Chars8(text)});
}
inline std::uint32_t RkInt(std::int32_t v) { return (std::uint32_t(v) << 2) | 0x2; }

inline constexpr std::uint16_t kFormula = 0x0006, kEof = 0x000A, kContinue = 0x003C,
                               kBoundSheet = 0x0085, kMulRk = 0x00BD, kXf = 0x00E0, kSst = 0x00FC,
                               kLabelSst = 0x00FD, kNumber = 0x0203, kLabel = 0x0204,
                               kString = 0x0207, kRk = 0x027E, kBof = 0x0809, kFormat = 0x041E,
                               kDateMode = 0x0022;

// A workbook stream: BOF, the global records, one BOUNDSHEET per sheet, EOF, then each sheet's
// BOF, records and EOF. Sheets' offsets are filled in by Build.
class BookBuilder {
 public:
  explicit BookBuilder(std::uint16_t version = 0x0600) : version_(version) {}

  BookBuilder& Global(std::uint16_t id, Bytes body) {
    globals_.push_back(Record(id, body));
    return *this;
  }
  BookBuilder& Raw(Bytes bytes) {  // global bytes taken as they are
    globals_.push_back(std::move(bytes));
    return *this;
  }
  BookBuilder& Sheet(std::vector<std::pair<std::uint16_t, Bytes>> records, bool eof = true) {
    Bytes s = Record(kBof, Bof(0x10));
    for (auto& [id, body] : records) s = Cat({s, Record(id, body)});
    if (eof) s = Cat({s, Record(kEof, {})});
    sheets_.push_back(std::move(s));
    return *this;
  }

  Bytes Build() const {
    Bytes head = Record(kBof, Bof(0x05));
    for (const Bytes& g : globals_) head = Cat({head, g});
    const std::size_t bound_size = 4 + 4 + 2 + 1 + (version_ == 0x0600 ? 1 : 0) + 1;
    std::size_t pos = head.size() + sheets_.size() * bound_size + 4;
    Bytes out = head;
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
      Bytes name = version_ == 0x0600 ? Chars8("S") : Bytes{'S'};
      out = Cat({out, Record(kBoundSheet, Cat({U32(std::uint32_t(pos)), U8(0), U8(0), U8(1), name}))});
      pos += sheets_[i].size();
    }
    out = Cat({out, Record(kEof, {})});
    for (const Bytes& s : sheets_) out = Cat({out, s});
    return out;
  }

 private:
  // BIFF8's BOF body has 16 bytes, BIFF5's 8.
  Bytes Bof(std::uint16_t type) const {
    Bytes body = Cat({U16(version_), U16(type), U16(0), U16(0)});
    return version_ == 0x0600 ? Cat({body, U32(0), U32(0x0600)}) : body;
  }

  std::uint16_t version_;
  std::vector<Bytes> globals_;
  std::vector<Bytes> sheets_;
};

}  // namespace quorvel::test::biff
