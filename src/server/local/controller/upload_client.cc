/*
 * Posts one local file to another machine as a multipart form over HTTP and returns that machine's
 * answer. PostFile opens the file and describes it in a Source, which libcurl hands back to two
 * callbacks: ReadPart feeds the body and counts bytes, Progress reports that count at intervals.
 * Both run on the calling thread inside curl_easy_perform, so Source needs no lock, but it has to
 * live until the transfer ends.
 */
#include "server/local/controller/upload_client.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "util/curl/bounded_body.h"
#include "util/curl/curl_global.h"
#include "util/curl/handles.h"

namespace quorvel::server::local::controller {
namespace {

using curl::EasyDeleter;
using curl::MimeDeleter;
using curl::ListDeleter;

// Replies of "/remote/upload" are an envelope of a few hundred bytes.
constexpr std::size_t kMaxAnswerBytes = 64 << 10;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The file as the request's body part reads it, counting what has been read.
struct Source {
  std::FILE* file = nullptr;
  std::uint64_t size = 0;
  // Bytes handed to libcurl so far, which may run ahead of what the other machine has received.
  std::uint64_t read = 0;
  const UploadProgress* progress = nullptr;
  std::chrono::milliseconds interval{0};
  std::optional<std::chrono::steady_clock::time_point> last_report;
};

size_t ReadPart(char* buffer, size_t size, size_t count, void* arg) {
  auto* source = static_cast<Source*>(arg);
  const size_t n = std::fread(buffer, 1, size * count, source->file);
  // Zero bytes without an error is the end of the file, which libcurl also understands as the end
  // of the data; with an error the transfer is aborted.
  if (n == 0 && std::ferror(source->file)) return CURL_READFUNC_ABORT;
  source->read += n;
  return n;
}

int Progress(void* arg, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* source = static_cast<Source*>(arg);
  // Returning 0 lets the transfer go on; other values would abort it, which is why each way out
  // returns 0.
  if (source->progress == nullptr || !*source->progress) return 0;
  const auto now = std::chrono::steady_clock::now();
  if (!source->last_report) source->last_report = now;  // the first report comes one interval in
  // With an interval of 500 ms and calls at 0, 200 and 600 ms, the first sets the start, the
  // second is too early and the third reports; the next report is then due at 1100 ms. An interval
  // of zero reports on each call.
  if (now - *source->last_report < source->interval) return 0;
  source->last_report = now;
  try {
    (*source->progress)(source->read, source->size);
  } catch (...) {
    // a report that failed must not end the transfer, and no exception crosses libcurl
  }
  return 0;
}

// Adds "name: value" unless the value is empty (then the header is not sent) or would split the
// request with a line break.
void AddHeader(std::unique_ptr<curl_slist, ListDeleter>& list, const char* name, const std::string& value) {
  if (value.empty() || value.find_first_of("\r\n") != std::string::npos) return;
  const std::string line = std::string(name) + ": " + value;
  // The append returns the head of the list, so ownership is released to it and taken back; a null
  // list starts a new one.
  list.reset(curl_slist_append(list.release(), line.c_str()));
}

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Expected<UploadAnswer> PostFile(const UploadCall& call, const std::string& path, const UploadProgress& progress) {
  curl::CurlGlobalInitOnce();
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rbe"));
  if (!file) return Fail("open " + path + ": " + std::strerror(errno));
  struct stat st {};
  // Asked of the open file, not of the path, so size and type belong to the file being read even
  // if the path is replaced meanwhile.
  if (::fstat(::fileno(file.get()), &st) != 0) return Fail("stat " + path + ": " + std::strerror(errno));
  // Opening a directory for reading can succeed, so it is refused here; the size of a regular file
  // is also what the body part announces.
  if (!S_ISREG(st.st_mode)) return Fail("read " + path + ": not a regular file");
  Source source{file.get(), static_cast<std::uint64_t>(st.st_size), 0, &progress, call.progress_interval, {}};

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return Fail("curl_easy_init failed");
  CURL* c = easy.get();
  std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(c));
  curl_mimepart* part = curl_mime_addpart(mime.get());
  curl_mime_name(part, "file");
  curl_mime_filename(part, BaseName(path).c_str());
  curl_mime_type(part, "application/octet-stream");
  // The size given lets libcurl announce the body's length up front. There is no seek callback, so
  // the part cannot be rewound and sent a second time.
  curl_mime_data_cb(part, static_cast<curl_off_t>(source.size), &ReadPart, nullptr, nullptr, &source);

  std::unique_ptr<curl_slist, ListDeleter> headers;
  AddHeader(headers, "username", call.username);
  AddHeader(headers, "password", call.password);
  // An empty Expect header: the body goes at once instead of after "100 Continue".
  headers.reset(curl_slist_append(headers.release(), "Expect:"));

  curl::BoundedBody body{kMaxAnswerBytes};
  char error_text[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_URL, call.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
  // Keeps libcurl from using signals for its timeouts, which would be unsuitable in a process with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // Limits the whole transfer, not a pause in it, so it has to allow for large files; 0 means no
  // limit.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(call.timeout.count()));
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &source);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &curl::AppendBounded);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);

  const CURLcode rc = curl_easy_perform(c);
  // Only a failed transfer is an error here. An HTTP status such as 404 still gives an answer, and
  // the caller has to check its status.
  if (rc != CURLE_OK)
    return Fail("Post \"" + call.url + "\": " + (error_text[0] ? error_text : curl_easy_strerror(rc)));
  UploadAnswer answer;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  answer.body = std::move(body.text);
  // Sent and size let the caller see whether the whole file was read, for instance when the other
  // machine answered early.
  answer.sent = source.read;
  answer.size = source.size;
  return answer;
}

}  // namespace quorvel::server::local::controller
