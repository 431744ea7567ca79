#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <istream>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/Net/HTMLForm.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/MessageHeader.h>
#include <Poco/Net/PartHandler.h>

#include "global/permit/folder_rules.h"
#include "server/lan/controller/form_disposition.h"
#include "server/lan/controller/handlers.h"
#include "server/lan/controller/messages.h"
#include "server/lan/controller/reply.h"
#include "util/fs/file_tests.h"
#include "util/fs/unique_fd.h"
#include "util/fs/write_all.h"
#include "util/http/exchange.h"
#include "util/log/log.h"

namespace quorvel::server::lan::controller {
namespace {

// The last element of a name another machine sent: "\" and "/" both separate.
std::string LastElement(const std::string& name) {
  const auto cut = name.find_last_of("/\\");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

bool WriteAll(int fd, std::istream& in) {
  std::vector<char> buffer(64 << 10);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize got = in.gcount();
    if (fs::WriteAll(fd, std::string_view(buffer.data(), static_cast<std::size_t>(got))) != 0) return false;
  }
  return in.eof() && !in.bad();
}

// Stores the first part named "file" that carries a file name as a new file of the folder; the
// other parts are skipped.
class UploadPart final : public Poco::Net::PartHandler {
 public:
  explicit UploadPart(std::string folder) : folder_(std::move(folder)) {}

  void handlePart(const Poco::Net::MessageHeader& header, std::istream& stream) override {
    if (outcome_ != nullptr || !header.has("Content-Disposition")) return;
    const std::optional<FormDisposition> disposition = ParseFormDisposition(header.get("Content-Disposition"));
    if (!disposition || disposition->name != "file" || !disposition->filename) return;
    const std::string name = LastElement(*disposition->filename);
    if (name.empty() || name == "." || name == "..") {
      outcome_ = msg::kUploadFailed;
      return;
    }
    target_ = permit::WithSeparator(folder_) + name;
    LOGD(msg::kUploadPath, target_);
    // The name is taken only when nothing of that name exists, link or not: an existing file
    // is never replaced, and two uploads of one name never write into one file.
    const fs::UniqueFd fd(::open(target_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.ok()) {
      outcome_ = errno == EEXIST ? msg::kFileExists : msg::kCreateFailed;
      return;
    }
    bool written = false;
    try {
      written = WriteAll(fd.get(), stream);
    } catch (...) {
      written = false;
    }
    if (!written) {
      // A part that broke off is no copy of the file: the name is left free for a new try.
      ::unlink(target_.c_str());
      outcome_ = msg::kWriteFailed;
      return;
    }
    outcome_ = "";
  }

  // None: no part named "file" came; "": stored; else the failure text.
  const char* outcome() const { return outcome_; }
  const std::string& target() const { return target_; }

 private:
  const std::string folder_;
  const char* outcome_ = nullptr;
  std::string target_;
};

}  // namespace

int RemoteUpload(const Deps& deps, LanRequest& r) {
  const auto [found, rights] = deps.permits.GetPermitInfo(r.username, r.password);
  if (rights.Upload.empty() || !fs::IsDir(rights.Upload)) {
    http::DropBody(r.req);
    r.resp.setKeepAlive(false);
    return SendFail(r, 404, msg::kNoRight, msg::kNoRight);
  }
  UploadPart part(rights.Upload);
  try {
    Poco::Net::HTMLForm form;
    form.load(r.req, r.req.stream(), part);
  } catch (const Poco::Exception& e) {
    r.resp.setKeepAlive(false);  // what is left of the body is not read
    if (part.outcome() == nullptr) return SendFail(r, 404, msg::kUploadFailed, msg::kUploadFailed);
  }
  if (part.outcome() == nullptr) return SendFail(r, 404, msg::kUploadFailed, msg::kUploadFailed);
  if (*part.outcome() != '\0') return SendFail(r, 404, part.outcome(), part.outcome());

  if (deps.index_upload) deps.index_upload(part.target());
  bean::Result result;
  result.Meta.Status = bean::kStatusSuccess;
  return SendResult(r, 200, result);
}

}  // namespace quorvel::server::lan::controller
