#pragma once
// A fresh folder under /tmp for one benchmark run, removed with everything in it at the end.
#include <filesystem>
#include <string>

namespace quorvel::bench {

class ScratchFolder {
 public:
  // prefix names the folder ("/tmp/<prefix>_XXXXXX"); throws when it cannot be made.
  explicit ScratchFolder(const std::string& prefix);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace quorvel::bench
