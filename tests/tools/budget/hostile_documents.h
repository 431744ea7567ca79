#pragma once
// Documents made at run time: small well-formed PDFs, and hostile ones that cost a reader far
// more than their size (time through nested drawings, memory through streams that inflate to
// gigabytes), and a .docx with one very long XML attribute.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel::testing {

// A PDF file from its objects' bodies (object i + 1 is bodies[i]; object 1 is the catalog), with a
// correct cross-reference table.
inline std::string PdfOf(const std::vector<std::string>& bodies) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    std::string n = std::to_string(offset);
    out += std::string(10 - n.size(), '0') + n + " 00000 n \n";
  }
  out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

inline std::string StreamObject(const std::string& dict_entries, const std::string& data) {
  return "<< " + dict_entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Objects 1 to 3 and 5: catalog, page tree, one page whose contents are object 4, its font.
inline std::vector<std::string> OnePage(const std::string& extra_resources) {
  return {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> " +
          extra_resources + " >> >>",
      "",  // the contents, filled by the caller
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
}

// A one-page PDF that shows the words (ASCII letters and digits).
inline std::string PlainPdf(const std::string& words) {
  auto objects = OnePage("");
  objects[3] = StreamObject("", "BT /F1 24 Tf 72 700 Td (" + words + ") Tj ET");
  return PdfOf(objects);
}

// A page that draws a form which draws the next one fan_out times, depth levels deep, each inside
// nested q/cm: fan_out^depth drawings from a few kilobytes.
inline std::string NestedDrawingsPdf(int depth = 24, int fan_out = 4, int nesting = 2000) {
  auto objects = OnePage("/XObject << /X0 6 0 R >>");
  std::string open, close;
  for (int i = 0; i < nesting; ++i) {
    open += "q 1 0 0 1 0 0 cm\n";
    close += "Q\n";
  }
  objects[3] = StreamObject("", open + "BT /F1 12 Tf 72 700 Td (nested) Tj ET /X0 Do\n" + close);
  for (int level = 0; level < depth; ++level) {
    const int first = 6;
    std::string body;
    std::string resources;
    if (level + 1 < depth) {
      const std::string next = "X" + std::to_string(level + 1);
      for (int k = 0; k < fan_out; ++k) body += "q 1 0 0 1 0.5 0.5 cm /" + next + " Do Q\n";
      resources = "/Resources << /XObject << /" + next + " " + std::to_string(first + level + 1) + " 0 R >> >>";
    } else {
      body = "q 1 0 0 1 1 1 cm 0 0 1 1 re f Q\n";
    }
    objects.push_back(StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 612 792] " + resources, body));
  }
  return PdfOf(objects);
}

// zlib data of prefix, then repeat times chunk zero bytes, then suffix: each part is flushed to a
// byte boundary with a fresh dictionary, so the compressed zero chunk is simply repeated and gigabytes
// cost a few megabytes.
inline std::string InflatesToZeros(const std::string& prefix, std::size_t chunk, std::size_t repeat,
                                   const std::string& suffix) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  auto part = [&z](const std::string& in, int flush) {
    std::string out(deflateBound(&z, in.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, flush) == Z_STREAM_ERROR) throw std::runtime_error("deflate");
    out.resize(out.size() - z.avail_out);
    return out;
  };
  const std::string zeros(chunk, '\0');
  const std::string head = part(prefix, Z_FULL_FLUSH);
  const std::string body = part(zeros, Z_FULL_FLUSH);
  const std::string tail = part(suffix, Z_FINISH);
  deflateEnd(&z);

  uLong sum = adler32(1, reinterpret_cast<const Bytef*>(prefix.data()), static_cast<uInt>(prefix.size()));
  const uLong zero_sum = adler32(1, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size()));
  for (std::size_t i = 0; i < repeat; ++i) sum = adler32_combine(sum, zero_sum, static_cast<z_off_t>(chunk));
  sum = adler32_combine(sum, adler32(1, reinterpret_cast<const Bytef*>(suffix.data()), static_cast<uInt>(suffix.size())),
                        static_cast<z_off_t>(suffix.size()));

  std::string out = "\x78\xda";
  out += head;
  out.reserve(out.size() + body.size() * repeat + tail.size() + 4);
  for (std::size_t i = 0; i < repeat; ++i) out += body;
  out += tail;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((sum >> shift) & 0xff));
  return out;
}

// A page whose compressed contents show one string of gigabytes of zero bytes: whoever reads the
// string whole needs that much memory.
inline std::string InflatingPdf(std::size_t gib = 3) {
  auto objects = OnePage("");
  objects[3] = StreamObject("/Filter /FlateDecode",
                            InflatesToZeros("BT /F1 12 Tf 72 700 Td (", std::size_t{1} << 20, gib << 10, ") Tj ET"));
  return PdfOf(objects);
}

// The parts of a .docx with one paragraph, words, whose element carries an attribute of
// attribute_bytes letters (0: none).
inline std::vector<std::pair<std::string, std::string>> DocxMembers(const std::string& words, std::size_t attribute_bytes) {
  const std::string attribute = attribute_bytes == 0 ? "" : " w:rsidR=\"" + std::string(attribute_bytes, 'A') + "\"";
  return {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/word/document.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
      {"_rels/.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
       "Target=\"word/document.xml\"/></Relationships>"},
      {"word/document.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
       "<w:body><w:p" + attribute + "><w:r><w:t>" + words + "</w:t></w:r></w:p></w:body></w:document>"},
  };
}

}  // namespace quorvel::testing
