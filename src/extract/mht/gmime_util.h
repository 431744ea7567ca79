#pragma once
// Small RAII and read helpers over gmime.
#include <gmime/gmime.h>

#include <string>
#include <vector>

namespace quorvel::extract::mht {

// Initialises gmime once per process.
void EnsureGmime();

// Holds one GObject reference.
template <typename T>
class GRef {
 public:
  explicit GRef(T* p = nullptr) : p_(p) {}
  ~GRef() {
    if (p_) g_object_unref(p_);
  }
  GRef(const GRef&) = delete;
  GRef& operator=(const GRef&) = delete;
  GRef(GRef&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  GRef& operator=(GRef&& o) noexcept {
    if (this != &o) {
      if (p_) g_object_unref(p_);
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_;
};

// A header of a MIME object as gmime gives it (unfolded), or empty.
std::string Header(GMimeObject* object, const char* name);

// Content-Type parsing that reports whether gmime found the value invalid.
struct ParsedContentType {
  GRef<GMimeContentType> type;
  std::vector<std::string> problems;  // empty when the value parsed cleanly
};
ParsedContentType ParseContentType(const std::string& value);

// All bytes of a stream from its start.
std::string ReadStream(GMimeStream* stream);

}  // namespace quorvel::extract::mht
