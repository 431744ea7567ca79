#pragma once
// The client of lensd, the text recognition service: picks a free loopback port from 30011 on,
// starts lensd with it and its token on first use, gives it up to 8 seconds to listen, and posts
// one image path per request to "/rec". Several requests may run at once; starts and restarts
// happen one at a time.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "extract/remote/client/extract_result.h"
#include "extract/remote/client/port_reservations.h"
#include "extract/remote/client/service_client.h"
#include "util/base/clock.h"

namespace quorvel::extract::remote::ocr {

using client::ExtractResult;

inline constexpr const char* kRole = "lensd";
inline constexpr int kFirstPort = 30011;

struct Options {
  std::string program_folder;  // holds the folder "ocr" with lensd
  Clock* clock = &RealClock();
  std::chrono::milliseconds start_wait = std::chrono::seconds(8);  // ends early once it listens
  std::chrono::milliseconds retry_wait = std::chrono::seconds(3);  // after a refused connection
  std::chrono::milliseconds timeout = std::chrono::seconds(600);
  int first_port = kFirstPort;
  // The ports held by this service's helper programs, shared with its other clients; a client
  // built alone gets a set of its own.
  std::shared_ptr<client::PortReservations> ports = std::make_shared<client::PortReservations>();
};

// lensd's command line after the program.
std::vector<std::string> Arguments(const std::string& program_folder, const std::string& token, int port);

class Client : public client::ServiceClient {
 public:
  explicit Client(Options options);

  ExtractResult Extract(const std::string& path);
  const std::string& Token() const { return token_; }

 private:
  Expected<client::Instance> Launch() override;

  Options options_;
  const std::string token_;
  const std::int64_t key_;  // "keyvalidate" of every request
};

}  // namespace quorvel::extract::remote::ocr
