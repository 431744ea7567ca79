#pragma once
// The searches the local API benchmarks cycle through: by name, by folder, by content with a
// fragment, each over every category.
#include <vector>

#include "bean/search_info.h"
#include "support/index/index_generator.h"

namespace quorvel::bench {

inline std::vector<bean::SearchInfo> SearchMix() {
  std::vector<bean::SearchInfo> mix(3);
  mix[0].FileName = "report";
  mix[1].FolderKeyword = "Projects";
  mix[2].Keyword = "budget";
  mix[2].ShowAbstract = true;
  for (auto& r : mix) r.FileCati = AllCategories();
  return mix;
}

}  // namespace quorvel::bench
