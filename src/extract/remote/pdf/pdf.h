#pragma once
// The client of vellumd, the PDF text service: picks a free loopback port from 30002 on, starts
// vellumd with it on first use, gives it up to 8 seconds to listen, and posts one path per
// request; a transport failure starts it again on a port picked anew.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "extract/remote/client/extract_result.h"
#include "extract/remote/client/port_reservations.h"
#include "extract/remote/client/service_client.h"
#include "util/base/clock.h"

namespace quorvel::extract::remote::pdf {

using client::ExtractResult;

inline constexpr const char* kRole = "vellumd";
inline constexpr int kFirstPort = 30002;
// The most text vellumd returns, in bytes; gleand's text limit.
inline constexpr const char* kMaxSize = "1200000";

struct Options {
  std::string program_folder;  // holds vellumd and the folder "cmaps"
  Clock* clock = &RealClock();
  std::chrono::milliseconds start_wait = std::chrono::seconds(8);  // ends early once it listens
  std::chrono::milliseconds timeout = std::chrono::seconds(600);
  int first_port = kFirstPort;
  // The ports held by this service's helper programs, shared with its other clients; a client
  // built alone gets a set of its own.
  std::shared_ptr<client::PortReservations> ports = std::make_shared<client::PortReservations>();
};

// vellumd's command line after the program: "--port", port, "--maxsize", "1200000", "--cmapurl",
// the "cmaps" folder with "/" appended.
std::vector<std::string> Arguments(const std::string& program_folder, int port);

class Client : public client::ServiceClient {
 public:
  explicit Client(Options options);

  ExtractResult Extract(const std::string& path);

 private:
  Expected<client::Instance> Launch() override;

  Options options_;
};

}  // namespace quorvel::extract::remote::pdf
