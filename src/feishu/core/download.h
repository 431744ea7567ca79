#pragma once
// Fetching one cloud document into its local path: editor documents through an export task that
// is polled until the platform has made the Office file, uploaded files directly. The document
// appears under its local name only once it is complete (sdk.h).
#include <chrono>
#include <string>

#include "feishu/sdk/sdk.h"
#include "util/base/clock.h"
#include "util/base/error.h"

namespace quorvel::feishu::core {

class Downloader {
 public:
  struct Deps {
    sdk::Client& client;  // its downloads take turns per local path
    Clock& clock;  // the waits between polls of an export task
    std::chrono::milliseconds poll_interval{2000};
    int max_polls = 150;  // an export still running after this many polls fails
  };
  explicit Downloader(Deps deps) : deps_(deps) {}

  // By type: an export for "doc", "docx", "sheet" and "bitable" (the extension from the local
  // path), a direct download for "file", "file type not support download" for any other.
  Expected<void> DownloadFile(const std::string& user_token, const std::string& type, const std::string& title,
                              const std::string& modified_time, const std::string& token,
                              const std::string& local_path) const;

  // Creates the export task, polls it every poll_interval until its job status is 0 (done) or
  // 100 and above (failed), then downloads its file.
  Expected<void> ExportFile(const std::string& user_token, const std::string& file_extension, const std::string& token,
                            const std::string& type, const std::string& local_path) const;

 private:
  Deps deps_;
};

}  // namespace quorvel::feishu::core
