// mkstores DATA_FOLDER: creates the nine index databases that are missing in DATA_FOLDER,
// loading the tokenizer extension from this program's folder. Existing files are left alone.
#include <cstdio>
#include <string>

#include "datastore/create_stores.h"
#include "platform/program_path.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]).empty()) {
    std::fprintf(stderr, "usage: mkstores DATA_FOLDER\n");
    return 2;
  }
  auto created = quorvel::datastore::CreateStores(argv[1], quorvel::platform::ProgramFolder());
  if (!created) {
    std::fprintf(stderr, "mkstores: %s\n", created.error().text.c_str());
    return 1;
  }
  for (const auto& path : *created) std::printf("created %s\n", path.c_str());
  return 0;
}
