/*
 * Runs vellumd on a port chosen on this side and posts paths to it. The port is not known until
 * StartOnFreePort has picked one, so Launch passes it a function that builds the whole command
 * line for a given port.
 */
#include "extract/remote/pdf/pdf.h"

#include "extract/remote/client/extract_call.h"
#include "extract/remote/client/port_launch.h"
#include "util/fs/clean_path.h"
#include "util/log/log.h"

namespace quorvel::extract::remote::pdf {

std::vector<std::string> Arguments(const std::string& program_folder, int port) {
  // The slash is added after CleanPath, so that cleaning cannot take it away.
  return {"--port", std::to_string(port), "--maxsize", kMaxSize, "--cmapurl",
          fs::CleanPath(program_folder + "/cmaps") + "/"};
}

Client::Client(Options options) : ServiceClient(kRole), options_(std::move(options)) {}

Expected<client::Instance> Client::Launch() {
  const std::string& folder = options_.program_folder;
  // The captured folder refers to the string in options_, not to a local copy, so it stays valid
  // throughout the start.
  auto spec_for = [&folder](int port) {
    LOGD(fs::CleanPath(folder + "/../log/pdf_extract_log"), " ExtractServicePort:", port);
    platform::ChildSpec spec;
    spec.argv = {fs::CleanPath(folder + "/vellumd")};
    for (auto& a : Arguments(folder, port)) spec.argv.push_back(std::move(a));
    spec.working_folder = folder;
    return spec;
  };
  auto started = client::StartOnFreePort(kRole, options_.ports, options_.first_port, spec_for, *options_.clock,
                                         options_.start_wait);
  if (started) LOGD("pdf start done");
  return started;
}

ExtractResult Client::Extract(const std::string& path) {
  const std::string body = client::EncodeExtractRequest(path);
  LOGD("pdf:", body);
  return client::PostExtract(Service(), body, options_.timeout);
}

}  // namespace quorvel::extract::remote::pdf
