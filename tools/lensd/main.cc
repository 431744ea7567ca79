// lensd: the text recognition service. scoutd starts it as
//   lensd server --det_model_dir=... --use_angle_cls=true --cls_model_dir=... --rec_model_dir=...
//         --char_list_file=... --log_full_path=... --keyvalidate=TOKEN --port=PORT
// and posts {"imagepath", "keyvalidate"} to POST "/rec" on 127.0.0.1. The model options name the
// files of another recognition engine and are accepted without use: this one reads tesseract's
// language data installed on the system.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "extract/remote/ocr/ocr_token.h"
#include "platform/parent_death.h"
#include "platform/process.h"
#include "recognizer.h"
#include "server.h"
#include "util/flags/flags.h"

int main(int argc, char** argv) {
  using namespace quorvel;
  // No parent id on the command line: the kernel tells when scoutd is gone.
  platform::EndWithParent();
  if (argc < 2 || std::strcmp(argv[1], "server") != 0) {
    std::fprintf(stderr, "usage: %s server --keyvalidate=TOKEN --port=PORT [model options]\n", argv[0]);
    return 2;
  }
  flags::FlagSet flags(std::string(argv[0]) + " server");
  for (const char* unused : {"det_model_dir", "use_angle_cls", "cls_model_dir", "rec_model_dir", "char_list_file",
                             "log_full_path"})
    flags.String(unused, "", "accepted; this engine uses tesseract's installed language data");
  const std::string* key = flags.String("keyvalidate", "", "the token scoutd proves itself with");
  const std::int64_t* port = flags.Int("port", 30011, "port to listen on (127.0.0.1)");
  flags.ParseOrExit(argc - 1, argv + 1);
  const std::optional<std::int64_t> expected_key = extract::remote::ocr::KeyValidate(*key);
  if (!expected_key) {
    std::fprintf(stderr, "lensd: --keyvalidate must be the token's digits\n");
    return 2;
  }
  platform::IgnoreSigpipe();

  auto recognizer = lensd::Recognizer::Load(lensd::kSystemTessdata, lensd::kLanguages);
  if (!recognizer) {
    std::fprintf(stderr, "lensd: %s\n", recognizer.error().text.c_str());
    return 1;
  }
  auto server = lensd::OcrServer::Start(static_cast<int>(*port), **recognizer, lensd::KeyCheck{*expected_key});
  if (!server) {
    std::fprintf(stderr, "lensd: %s\n", server.error().text.c_str());
    return 1;
  }
  for (;;) ::pause();  // scoutd kills it, or its end ends this program
}
