#pragma once
// The helper programs of one scoutd: gleand (document text), vellumd (PDF text) and lensd (text in
// images), each started on first use from one program folder and killed with this object. The
// service's start-up builds one; tests build their own.
//
// No state of its own besides the three clients and the port reservations they share; every
// method may be called from any thread (each client starts its program one start at a time).
#include <chrono>
#include <memory>
#include <string>

#include "extract/remote/client/port_reservations.h"
#include "extract/remote/ocr/ocr.h"
#include "extract/remote/otherdoc/otherdoc.h"
#include "extract/remote/pdf/pdf.h"
#include "extract/remote/remote.h"
#include "util/base/clock.h"

namespace quorvel::extract::remote {

class Services {
 public:
  struct Options {
    // Holds gleand, vellumd and ocr/lensd; "../config" and "../log" are beside it.
    std::string program_folder;
    Clock* clock = &RealClock();
    std::chrono::milliseconds port_file_wait = std::chrono::seconds(30);  // gleand's port file
    std::chrono::milliseconds serve_wait = std::chrono::seconds(3);       // gleand, after its port file
    std::chrono::milliseconds start_wait = std::chrono::seconds(8);       // vellumd and lensd
    std::chrono::milliseconds retry_wait = std::chrono::seconds(3);       // lensd, after a refused connection
    std::chrono::milliseconds timeout = std::chrono::seconds(600);        // one request
    int pdf_first_port = pdf::kFirstPort;
    int ocr_first_port = ocr::kFirstPort;
  };

  explicit Services(const Options& options);
  ~Services();  // kills every program it started
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // The text of one document: PDF files (IsPdfPath) through vellumd, every other file through
  // gleand.
  ExtractResult Extract(const std::string& path);

  // The client of lensd, for the images' text.
  ocr::Client& Ocr() { return lensd_; }

  // Kills every program started (vellumd, gleand, lensd in this order); the next request starts
  // its program again.
  void StopAll();

 private:
  const std::shared_ptr<client::PortReservations> ports_;
  otherdoc::Client gleand_;
  pdf::Client vellumd_;
  ocr::Client lensd_;
};

// The package's call by its usual name, on the service's helpers.
inline ExtractResult Extract(Services& services, const std::string& path) { return services.Extract(path); }

}  // namespace quorvel::extract::remote
