#pragma once
// A folder laid out like an installed scoutd, for tests that run the real program: bin/ with a
// copy of scoutd and links to gleand, the tokenizer and its dictionary (or the programs a test
// names instead), config/, and the nine index databases in data/. The program is copied, not
// linked, so that its program folder (gleand's port file and logs beside it) belongs to the test
// alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "datastore/create_stores.h"

namespace quorvel::testing {

// links: names under dist_bin ("gleand", "ocr/lensd", ...) linked at the same place under bin/.
inline void MakeScoutdHome(const std::string& home, const std::string& program, const std::string& dist_bin,
                           std::initializer_list<const char*> links = {"gleand", "simple.so", "dict"}) {
  namespace fs = std::filesystem;
  fs::create_directories(home + "/bin");
  fs::create_directories(home + "/config");
  fs::copy_file(program, home + "/bin/scoutd");
  for (const char* name : links) {
    const fs::path link = home + "/bin/" + name;
    fs::create_directories(link.parent_path());
    fs::create_symlink(dist_bin + "/" + name, link);
  }
  auto made = datastore::CreateStores(home + "/data", dist_bin);
  ASSERT_TRUE(made) << made.error().text;
}

}  // namespace quorvel::testing
