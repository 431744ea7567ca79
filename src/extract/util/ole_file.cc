#include "extract/util/ole_file.h"

#include <gsf/gsf.h>

#include "extract/util/file_bytes.h"

namespace quorvel::extract {

struct OleFile::Impl {
  std::vector<std::uint8_t> bytes;  // the file's content, which libgsf reads in place
  GsfInfile* infile = nullptr;
  std::size_t size = 0;  // of the whole compound file
  ~Impl() {
    if (infile) g_object_unref(infile);
  }
};

OleFile::OleFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OleFile::~OleFile() = default;

namespace {

std::unique_ptr<OleFile::Impl> FromInput(GsfInput* input) {
  // Every compound file starts with this signature; without it libgsf would report its own text.
  static const std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::uint8_t head[8] = {};
  bool has_sig = gsf_input_size(input) >= 8 && gsf_input_read(input, 8, head) != nullptr &&
                 std::equal(head, head + 8, kSignature);
  gsf_input_seek(input, 0, G_SEEK_SET);
  if (!has_sig) {
    g_object_unref(input);
    throw NotCompoundFile();
  }
  GError* err = nullptr;
  GsfInfile* infile = gsf_infile_msole_new(input, &err);
  g_object_unref(input);
  if (!infile) {
    std::string text = std::string("ole: ") + (err ? err->message : "cannot open compound file");
    if (err) g_error_free(err);
    throw ExtractFailure(text);
  }
  auto impl = std::make_unique<OleFile::Impl>();
  impl->infile = infile;
  return impl;
}

}  // namespace

std::unique_ptr<OleFile> OleFile::Open(const std::string& path) {
  // Read through ReadFileBytes rather than libgsf's stdio input: a FIFO or device named like a
  // document must fail at once instead of blocking the extraction.
  auto bytes = ReadFileBytes(path);
  if (!bytes) throw ExtractFailure(bytes.error().text);
  std::vector<std::uint8_t> held = std::move(*bytes);
  GsfInput* input = gsf_input_memory_new(held.data(), static_cast<gsf_off_t>(held.size()), FALSE);
  if (!input) throw NotCompoundFile();
  auto impl = FromInput(input);
  impl->size = held.size();
  impl->bytes = std::move(held);  // moving a vector keeps its buffer where libgsf points
  return std::unique_ptr<OleFile>(new OleFile(std::move(impl)));
}

std::unique_ptr<OleFile> OleFile::FromBytes(const std::uint8_t* data, std::size_t size) {
  GsfInput* input = gsf_input_memory_new_clone(data, size);
  if (!input) throw NotCompoundFile();
  auto impl = FromInput(input);
  impl->size = size;
  return std::unique_ptr<OleFile>(new OleFile(std::move(impl)));
}

std::size_t OleFile::Size() const { return impl_->size; }

bool OleFile::HasStream(const std::string& name) const {
  GsfInput* child = gsf_infile_child_by_name(impl_->infile, name.c_str());
  if (!child) return false;
  g_object_unref(child);
  return true;
}

std::optional<std::vector<std::uint8_t>> OleFile::ReadStream(const std::string& name,
                                                             std::size_t max_size) const {
  GsfInput* child = gsf_infile_child_by_name(impl_->infile, name.c_str());
  if (!child) return std::nullopt;
  gsf_off_t size = gsf_input_size(child);
  std::optional<std::vector<std::uint8_t>> out;
  if (size >= 0 && static_cast<std::uint64_t>(size) <= max_size) {
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(size));
    if (size == 0 || gsf_input_read(child, static_cast<std::size_t>(size), buf.data()) != nullptr)
      out = std::move(buf);
  }
  g_object_unref(child);
  return out;
}

}  // namespace quorvel::extract
