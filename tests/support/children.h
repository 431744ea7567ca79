#pragma once
// The helper programs that a running scoutd has started, found through /proc.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace quorvel::testing {

// Ids of the live children (zombies left out) of parent whose program is named name.
inline std::vector<int> ChildrenNamed(int parent, const std::string& name) {
  std::vector<int> pids;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = e.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadText("/proc/" + pid + "/stat");
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    int ppid = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 2, "%c %d", &state, &ppid) != 2 || state == 'Z') continue;
    if (ppid == parent && stat.substr(open + 1, close - open - 1) == name) pids.push_back(std::stoi(pid));
  }
  return pids;
}

}  // namespace quorvel::testing
