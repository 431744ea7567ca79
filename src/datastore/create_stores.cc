/*
 * Creates the missing store files of a data folder, one per file category, and leaves existing
 * ones untouched. CreateStores makes the folder, then claims each file name and writes the schema
 * only into a file it has just created. The claim comes first because opening a connection needs
 * an existing file. The first failure ends the run.
 */
#include "datastore/create_stores.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "datastore/connection.h"
#include "datastore/file_cati.h"
#include "datastore/schema.h"
#include "datastore/stores.h"

namespace quorvel::datastore {
namespace {

std::string Errno(std::string_view what, const std::string& path) {
  return fmt::format("{} {}: {}", what, path, std::strerror(errno));
}

// mkdir -p with mode 0700 for every folder it makes.
Expected<void> MakeFolders(const std::string& folder) {
  // Makes each prefix that ends at a slash or at the end of the text: "/a/b" gives "/a" at pos 2,
  // then "/a/b" at pos 4. Starting at 1 keeps a leading slash from giving an empty prefix.
  for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos != folder.size() && folder[pos] != '/') continue;
    std::string part = folder.substr(0, pos);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return Fail(Errno("mkdir", part));
  }
  // mkdir also reports EEXIST for a plain file of that name, hence this check of the final path.
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return Fail(Errno("stat", folder));
  if (!S_ISDIR(st.st_mode)) return Fail(fmt::format("{}: not a folder", folder));
  return {};
}

enum class Made { kCreated, kExisted };

// Claims the file with O_EXCL so that an existing one is never opened for writing.
Expected<Made> ClaimFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return Made::kExisted;
    return Fail(Errno("create", path));
  }
  int rc = ::fchmod(fd, 0600);  // exactly 0600 whatever the umask
  // close may overwrite errno, which Errno reads for the message.
  int saved = errno;
  ::close(fd);
  if (rc != 0) {
    errno = saved;
    std::string err = Errno("chmod", path);
    ::unlink(path.c_str());
    return Fail(err);
  }
  return Made::kCreated;
}

Expected<void> WriteSchema(const std::string& path, const ConnectionSetup& setup) {
  auto conn = Connection::OpenForSchema(path, setup);
  if (!conn) return tl::unexpected(conn.error());
  // On a failure conn closes without a commit as this returns, before the caller unlinks the file.
  auto done = (*conn)->Exec("BEGIN").and_then([&] { return (*conn)->Exec(SchemaSql()); }).and_then([&] {
    return (*conn)->Exec("COMMIT");
  });
  if (!done) return Fail(fmt::format("{}: schema: {}", path, done.error().text));
  return {};
}

}  // namespace

Expected<std::vector<std::string>> CreateStores(const std::string& data_folder, const std::string& bin_folder) {
  if (data_folder.empty()) return Fail("no data folder given");
  if (auto made = MakeFolders(data_folder); !made) return tl::unexpected(made.error());
  const ConnectionSetup setup = SetupForProgramFolder(bin_folder);
  std::vector<std::string> created;
  for (auto cati : kAllFileCatis) {
    std::string path = data_folder + "/" + StoreFileName(cati);
    auto claimed = ClaimFile(path);
    if (!claimed) return tl::unexpected(claimed.error());
    if (*claimed == Made::kExisted) continue;
    // Stores finished earlier in the loop stay after a failure; the next run skips them as
    // existing.
    if (auto written = WriteSchema(path, setup); !written) {
      ::unlink(path.c_str());  // a half-made file would pass for an existing store next time
      return tl::unexpected(written.error());
    }
    created.push_back(std::move(path));
  }
  return created;
}

}  // namespace quorvel::datastore
