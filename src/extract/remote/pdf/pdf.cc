#include "extract/remote/pdf/pdf.h"

#include "extract/remote/client/extract_call.h"
#include "extract/remote/client/ports.h"
#include "extract/remote/client/readiness.h"
#include "platform/program_path.h"
#include "util/fs/clean_path.h"
#include "util/log/log.h"

namespace quorvel::extract::remote::pdf {

std::vector<std::string> Arguments(const std::string& program_folder, int port) {
  return {"--port", std::to_string(port), "--maxsize", kMaxSize, "--cmapurl",
          fs::CleanPath(program_folder + "/cmaps") + "/"};
}

Client::Client(Options options) : options_(std::move(options)), service_(kRole, [this] { return Launch(); }) {}

Expected<client::Instance> Client::Launch() {
  const std::string& folder = options_.program_folder;
  const std::string program = fs::CleanPath(folder + "/vellumd");
  client::PortReservation port = client::ReserveFreePort(options_.first_port);
  LOGD(fs::CleanPath(folder + "/../log/pdf_extract_log"), " ExtractServicePort:", port.Port());

  platform::ChildSpec spec;
  spec.argv = {program};
  for (auto& a : Arguments(folder, port.Port())) spec.argv.push_back(std::move(a));
  spec.working_folder = folder;
  auto child = client::StartRegistered(kRole, spec);
  if (!child) return tl::unexpected(child.error());
  // A program that never listens shows as a transport failure of the first request, which
  // starts it again.
  client::WaitUntilListening(**child, port.Port(), *options_.clock, options_.start_wait);
  LOGD("pdf start done");
  const int number = port.Port();
  return client::Instance{*child, number, std::move(port)};
}

Expected<void> Client::ExtractStart() {
  auto started = service_.Ensure();
  if (!started) return tl::unexpected(started.error());
  return {};
}

Expected<void> Client::ExtractReStart() {
  service_.Kill();
  return ExtractStart();
}

ExtractResult Client::Extract(const std::string& path) {
  const std::string body = client::EncodeExtractRequest(path);
  LOGD("pdf:", body);
  return client::PostExtract(service_, body, options_.timeout);
}

void Client::Stop() { service_.Kill(); }

int Client::Port() {
  auto endpoint = service_.Current();
  return endpoint ? endpoint->port : 0;
}

Client& Default() {
  static Client client(Options{platform::ProgramFolder()});
  return client;
}

std::string GetFreePort(int first) { return std::to_string(client::ReserveFreePort(first).Port()); }

void ExtractStart() { (void)Default().ExtractStart(); }
void ExtractReStart() { (void)Default().ExtractReStart(); }
ExtractResult Extract(const std::string& path) { return Default().Extract(path); }

}  // namespace quorvel::extract::remote::pdf
