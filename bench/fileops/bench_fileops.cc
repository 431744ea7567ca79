// A batch copy of one 50 MB file through scoutd's "/copy_file_batch" WebSocket stream against
// `cp` of the same file on the same file system, in the same run. Each round copies into a
// fresh target; the median of the rounds (QUORVEL_FILEOPS_ROUNDS, default 7) is reported as MB/s
// and as the ratio ours / cp (goal: 0.8 or more). Two cases: a file whose index row holds a
// current digest (as after an index run that hashed it), and one without a row, which the copy
// hashes first.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/WebSocket.h>
#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "datastore/sqlite_store.h"
#include "support/measure/median.h"
#include "support/measure/env.h"
#include "support/measure/scratch_folder.h"
#include "support/measure/tool_launcher.h"
#include "support/progress_stream.h"
#include "support/scoutd_child.h"
#include "util/fs/hash.h"

namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr std::size_t kFileBytes = 50u << 20;

using quorvel::bench::Median;

// One copy batch of one item; its seconds, from the connection to the last frame.
double CopyThroughStream(int port, const std::string& source, const std::string& folder) {
  const auto start = Clock::now();
  const std::string message =
      nlohmann::json{{"source_files", {{{"file_cati", "others"}, {"id", source}}}}, {"to_folder", folder}}.dump();
  const std::string last = quorvel::bench::StreamUntilComplete(port, "/copy_file_batch", message);
  if (last.find("\"fail_ids\":[]") == std::string::npos) throw std::runtime_error(last);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double CopyWithCp(const std::string& source, const std::string& target) {
  const auto start = Clock::now();
  if (quorvel::bench::RunTool({"cp", source, target}) < 0) throw std::runtime_error("cp failed");
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  quorvel::bench::TheLauncher().Start();
  const int rounds = static_cast<int>(quorvel::bench::FromEnv("QUORVEL_FILEOPS_ROUNDS", 7));
  quorvel::bench::ScratchFolder scratch("bench_fileops");
  const stdfs::path dir = scratch.path();
  quorvel::bench::ScoutdChild scoutd(dir / "service");

  std::string bytes(kFileBytes, '\0');
  std::mt19937_64 random(17);
  for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    const auto v = random();
    std::memcpy(bytes.data() + i, &v, 8);
  }
  stdfs::create_directories(dir / "files");
  const std::string hashed = dir / "files/hashed.bin";
  const std::string plain = dir / "files/plain.bin";
  std::ofstream(hashed, std::ios::binary) << bytes;
  std::ofstream(plain, std::ios::binary) << bytes;

  // The row of the hashed file, as an index run leaves it.
  {
    auto store = quorvel::datastore::SqliteStore::Open(dir / "service/data/others.sqlite",
                                                        quorvel::datastore::SetupForProgramFolder(QUORVEL_DIST "/bin"));
    struct stat info {};
    ::stat(hashed.c_str(), &info);
    (*store)->CommonRun("insert into t_file(id, file_name, modify_time, size, ext, md5) values (?, 'hashed.bin', ?, ?, 'bin', ?)",
                        {hashed, static_cast<std::int64_t>(info.st_mtime), static_cast<std::int64_t>(kFileBytes),
                         *quorvel::fs::HashFileMd5(hashed)});
  }

  fmt::print("batch copy of a {} MB file, median of {} rounds\n", kFileBytes >> 20, rounds);
  for (const auto& [label, source] : {std::pair{"row with a current digest", hashed}, std::pair{"no row (hashed by the copy)", plain}}) {
    std::vector<double> ours, cp;
    for (int r = 0; r < rounds; ++r) {
      const std::string out = dir / ("out" + std::to_string(r));
      cp.push_back(CopyWithCp(source, dir / ("cp" + std::to_string(r) + ".bin")));
      ours.push_back(CopyThroughStream(scoutd.Port(), source, out));
      stdfs::remove_all(out);
      stdfs::remove(dir / ("cp" + std::to_string(r) + ".bin"));
    }
    const double mb = static_cast<double>(kFileBytes) / (1 << 20);
    fmt::print("  {:<30} ours {:7.1f} MB/s   cp {:7.1f} MB/s   ratio ours/cp {:.2f}\n", label, mb / Median(ours),
               mb / Median(cp), Median(cp) / Median(ours));
  }
  return 0;
}
