/*
 * Collects a benchmark case's files with their total size and turns that size into a rate.
 */
#include "support/measure/input_set.h"

#include <filesystem>
#include <system_error>

namespace quorvel::bench {

std::uint64_t TotalBytes(const std::vector<std::string>& files) {
  std::uint64_t bytes = 0;
  for (const auto& f : files) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(f, ec);
    if (!ec) bytes += size;
  }
  return bytes;
}

InputSet MakeSet(std::string name, std::vector<std::string> files) {
  // Summed before files is moved from in the next line.
  const std::uint64_t bytes = TotalBytes(files);
  return InputSet{std::move(name), std::move(files), bytes};
}

std::vector<std::string> FixtureFiles(const std::string& folder, std::vector<std::string> names) {
  for (auto& n : names) n = std::string(QUORVEL_FIXTURES) + "/" + folder + "/" + n;
  return names;
}

void SetMbPerSecond(benchmark::State& state, std::uint64_t bytes) {
  // The library multiplies by the iterations and divides by the time: 2,000,000 bytes per
  // iteration at 0.5 s each show 4.
  state.counters["MB/s"] =
      benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace quorvel::bench
