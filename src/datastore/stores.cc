/*
 * Maps category names to slots and fills those slots with opened stores. InitDs derives the folder
 * and the connection setup once, then checks and opens one file per category; the object is handed
 * over only when each has succeeded. Later lookups go through the same IndexOf, so a store is
 * found in the slot it was put in.
 */
#include "datastore/stores.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "datastore/file_cati.h"
#include "datastore/messages.h"
#include "platform/program_path.h"
#include "util/log/log.h"

namespace quorvel::datastore {
namespace {

// Not the order in which the categories are walked elsewhere: image comes after execute.
constexpr std::array<std::string_view, 9> kOpenOrder = {
    FileCati::kCommonDoc, FileCati::kOtherDoc, FileCati::kAudio, FileCati::kVideo,  FileCati::kArchive,
    FileCati::kFolder,    FileCati::kExecute,  FileCati::kImage, FileCati::kOthers};

// An unknown name gives the array's size, one past the last slot, which GetDsByFileCati turns into
// nullptr.
std::size_t IndexOf(std::string_view cati) {
  for (std::size_t i = 0; i < kAllFileCatis.size(); ++i)
    if (kAllFileCatis[i] == cati) return i;
  return kAllFileCatis.size();
}

std::string Absolute(const std::string& folder) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(folder, ec);
  if (ec) return folder;
  // Normalising keeps a trailing slash: "/data/x/../" becomes "/data/", and the loop makes it
  // "/data"; a lone "/" stays.
  std::string out = abs.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace

std::string StoreFileName(std::string_view cati) {
  if (cati == FileCati::kCommonDoc) return "files.sqlite";
  return std::string(cati) + ".sqlite";
}

std::string DataFolderOf(const std::string& app_data_path) {
  auto slash = app_data_path.rfind('/');
  if (slash == std::string::npos) return Absolute(".");
  // "/app" lies in the root; the substr below would give an empty folder for it.
  if (slash == 0) return "/";
  return Absolute(app_data_path.substr(0, slash));
}

Expected<std::unique_ptr<Stores>> InitDs(const std::string& app_data_path) {
  return InitDs(app_data_path, platform::ProgramFolder());
}

Expected<std::unique_ptr<Stores>> InitDs(const std::string& app_data_path, const std::string& bin_folder,
                                         SqliteStore::Options options) {
  const std::string folder = DataFolderOf(app_data_path);
  const ConnectionSetup setup = SetupForProgramFolder(Absolute(bin_folder));
  std::unique_ptr<Stores> opened(new Stores());
  for (auto cati : kOpenOrder) {
    std::string path = folder + "/" + StoreFileName(cati);
    struct stat st {};
    // Checked before the open, so that a missing file is reported with errno's reason.
    if (::stat(path.c_str(), &st) != 0) return Fail(fmt::format("stat {}: {}", path, std::strerror(errno)));
    auto store = SqliteStore::Open(path, setup, options);
    // Returning here destroys `opened` and with it the stores opened so far.
    if (!store) return tl::unexpected(store.error());
    opened->stores_[IndexOf(cati)] = std::move(*store);
  }
  return opened;
}

SqliteStore* Stores::GetDsByFileCati(std::string_view name) const {
  std::size_t i = IndexOf(name);
  return i < kAllFileCatis.size() ? stores_[i].get() : nullptr;
}

SqliteStore& Stores::StoreOf(std::string_view cati) const {
  SqliteStore* store = GetDsByFileCati(cati);
  if (store == nullptr) {
    LOGE(msg::kNoStoreFor, std::string(cati));
    throw StoreError(msg::kNoStoreFor + std::string(cati));
  }
  return *store;
}

}  // namespace quorvel::datastore
