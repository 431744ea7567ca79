/*
 * Builds the three clients from one set of options, passes documents on and stops the programs
 * together. The functions below copy each setting by hand, so one left out would keep the client's
 * own default.
 */
#include "extract/remote/services.h"

namespace quorvel::extract::remote {
namespace {

otherdoc::Options GleandOptions(const Services::Options& o) {
  otherdoc::Options g{o.program_folder};
  g.clock = o.clock;
  g.port_file_wait = o.port_file_wait;
  g.serve_wait = o.serve_wait;
  g.timeout = o.timeout;
  return g;
}

// The settings of a client whose program gets its port on the command line (vellumd, lensd).
template <typename ClientOptions>
ClientOptions PortClientOptions(const Services::Options& o, int first_port,
                                std::shared_ptr<client::PortReservations> ports) {
  // The braces set just the first member, so program_folder has to stay first in each
  // ClientOptions.
  ClientOptions c{o.program_folder};
  c.clock = o.clock;
  c.start_wait = o.start_wait;
  c.timeout = o.timeout;
  c.first_port = first_port;
  c.ports = std::move(ports);
  return c;
}

ocr::Options LensdOptions(const Services::Options& o, std::shared_ptr<client::PortReservations> ports) {
  auto l = PortClientOptions<ocr::Options>(o, o.ocr_first_port, std::move(ports));
  l.retry_wait = o.retry_wait;
  return l;
}

}  // namespace

// Members are built in the order the class declares them, so ports_ must stay declared before the
// clients that receive it here.
Services::Services(const Options& options)
    : ports_(std::make_shared<client::PortReservations>()),
      gleand_(GleandOptions(options)),
      vellumd_(PortClientOptions<pdf::Options>(options, options.pdf_first_port, ports_)),
      lensd_(LensdOptions(options, ports_)) {}

Services::~Services() { StopAll(); }

ExtractResult Services::Extract(const std::string& path) { return ExtractWith(gleand_, vellumd_, path); }

void Services::StopAll() {
  vellumd_.Stop();
  gleand_.Stop();
  lensd_.Stop();
}

}  // namespace quorvel::extract::remote
