#pragma once
// The files one benchmark case reads, and its throughput counter.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::bench {

// The summed size of the files in bytes; a file that cannot be read counts 0.
std::uint64_t TotalBytes(const std::vector<std::string>& files);

struct InputSet {
  std::string name;
  std::vector<std::string> files;
  std::uint64_t bytes = 0;
};

InputSet MakeSet(std::string name, std::vector<std::string> files);

// The test documents folder/name for each name.
std::vector<std::string> FixtureFiles(const std::string& folder, std::vector<std::string> names);

// The "MB/s" counter: bytes read per iteration, in megabytes per second of the case's time.
void SetMbPerSecond(benchmark::State& state, std::uint64_t bytes);

}  // namespace quorvel::bench
