/*
 * Makes a PNG thumbnail of an image inside the preview folders. The path comes from the query, is
 * checked against the rights, and the file is then read whole into memory for the thumbnailer. Its
 * outcome picks the reply: a file that is no image is sent raw or refused by size, a refusal is
 * passed on with its own name and message, and anything else is sent as PNG.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include <Poco/Net/HTTPServerResponse.h>

#include "server/lan/controller/credentials.h"
#include "server/lan/controller/handlers.h"
#include "server/lan/controller/messages.h"
#include "server/lan/controller/open_shared.h"
#include "server/lan/controller/reply.h"
#include "server/lan/controller/send_file.h"
#include "server/lan/controller/shared_path.h"
#include "service/preview/image_preview.h"
#include "util/fs/unique_fd.h"
#include "util/log/log.h"

namespace quorvel::server::lan::controller {
namespace {

// The local API's preview bounds: images are thumbnailed in memory up to kMaxImageBytes, and
// a file that is no image is sent as it is below kMaxRawBytes.
constexpr off_t kMaxImageBytes = service::preview::kMaxPreviewBytes;
constexpr off_t kMaxRawBytes = service::preview::kRawFallbackBytes;

// pread may give fewer bytes than asked, so it is repeated from the offset reached. A result of 0
// before the full size means the file has shrunk, and counts as failure. Reading at given offsets
// leaves the descriptor's own position unmoved for a later SendRaw.
bool ReadAll(int fd, std::size_t size, std::string& out) {
  out.resize(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The file as it is, as a download; never to be run as a page by whoever shows it.
int SendRaw(LanRequest& r, int fd, const struct stat& st) {
  r.resp.setContentType("application/octet-stream");
  // Keeps a browser from guessing a page type from the content; the policy on the next line blocks
  // scripts if the file is shown after all.
  r.resp.set("X-Content-Type-Options", "nosniff");
  r.resp.set("Content-Security-Policy", "default-src 'none'; sandbox");
  return SendFile(r, fd, st);
}

}  // namespace

int RemotePreviewImage(const Deps& deps, LanRequest& r) {
  const auto [found, rights] = deps.permits.GetPermitInfo(r.username, r.password);
  const std::string filename = QueryValue(r.query, "filename");
  const std::optional<SharedPath> path = PermittedPath(filename, rights.Preview);
  if (!path) return SendFail(r, 404, msg::kNoRight, msg::kNoRight);

  // This first look at the path lets a missing file, a folder and an oversized file each get their
  // own reply before anything is opened.
  struct stat st {};
  if (::stat(path->resolved.c_str(), &st) != 0)
    return SendFail(r, 404, msg::kStatFailed, filename + msg::kStatFailed + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return SendFail(r, 404, msg::kIsFolder, msg::kIsFolder);
  if (st.st_size > kMaxImageBytes) return SendFail(r, 404, msg::kTooLarge, msg::kTooLarge);

  const Expected<OpenedFile> opened = OpenShared(path->resolved);
  if (!opened) {
    LOGD(msg::kFileOpenError, opened.error());
    return SendFail(r, 404, msg::kFileError, msg::kFileError);
  }
  const fs::UniqueFd fd(opened->fd);
  std::string bytes;
  // Checked again on the open descriptor, since the path may lead to another file by now. The size
  // limit also bounds the memory ReadAll reserves.
  if (!S_ISREG(opened->st.st_mode) || opened->st.st_size > kMaxImageBytes ||
      !ReadAll(fd.get(), static_cast<std::size_t>(opened->st.st_size), bytes)) {
    LOGD(msg::kFileOpenError, path->resolved);
    return SendFail(r, 404, msg::kFileError, msg::kFileError);
  }

  // Without a thumbnailer the file counts as no image, so small files are still sent raw and
  // larger ones fail with the decoder text.
  const Thumbnail thumb =
      deps.thumbnail ? deps.thumbnail(bytes) : Thumbnail{Thumbnail::Outcome::kNotImage, {}, msg::kNoDecoder, {}};
  if (thumb.outcome == Thumbnail::Outcome::kNotImage) {
    LOGD(msg::kFileDecodeError, thumb.error);
    // The bound is exclusive here, whereas an image of exactly kMaxImageBytes is still accepted
    // above.
    if (opened->st.st_size < kMaxRawBytes) return SendRaw(r, fd.get(), opened->st);
    return SendFail(r, 404, msg::kFileError, std::string(msg::kFileError) + thumb.error);
  }
  if (thumb.outcome == Thumbnail::Outcome::kRefused) return SendFail(r, 404, thumb.failure.name, thumb.failure.message);

  // Status, type and length must be set before send(), which writes the headers out. After that
  // the reply cannot turn into a failure, so a broken write is logged and 200 is still returned.
  r.resp.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
  r.resp.setContentType("image/png");
  r.resp.setContentLength64(static_cast<Poco::Int64>(thumb.png.size()));
  std::ostream& out = r.resp.send();
  out.write(thumb.png.data(), static_cast<std::streamsize>(thumb.png.size()));
  if (!out) LOGD(msg::kWriteImageFailed);
  return 200;
}

}  // namespace quorvel::server::lan::controller
