/*
 * Builds a compound file from named byte streams, each written as a child of the container in the
 * order given, and returns the finished file's bytes.
 */
#include "extract/xlx/ole_writer.h"

#include <gsf/gsf.h>

#include <stdexcept>

namespace quorvel::test {

std::vector<std::uint8_t> WriteOle(
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& streams) {
  GsfOutput* sink = gsf_output_memory_new();
  GsfOutfile* ole = gsf_outfile_msole_new(sink);
  if (!ole) throw std::runtime_error("cannot start a compound file");
  for (const auto& [name, bytes] : streams) {
    GsfOutput* child = gsf_outfile_new_child(ole, name.c_str(), FALSE);
    gsf_output_write(child, bytes.size(), bytes.data());
    gsf_output_close(child);
    g_object_unref(child);
  }
  gsf_output_close(GSF_OUTPUT(ole));  // closes the sink too
  g_object_unref(ole);
  // data points into the sink's own buffer, so the bytes are copied out before the last unref
  // releases it.
  const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink));
  std::vector<std::uint8_t> out(data, data + gsf_output_size(sink));
  g_object_unref(sink);
  return out;
}

}  // namespace quorvel::test
