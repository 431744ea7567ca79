// The installed vellumd with a small budget, over real HTTP: hostile PDFs end within it as failed
// extractions that name the limit, the next PDF is read normally, and several PDFs are read at a
// time.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "support/eventually.h"
#include "support/installed.h"
#include "support/scratch_dir.h"
#include "tools/budget/hostile_documents.h"
#include "util/http/http_client.h"

namespace quorvel {
namespace {

using testing::Eventually;
using testing::ScratchDir;
using testing::WriteText;

// Binding port 0 makes the kernel choose an unused port. The socket closes on return, which frees
// the number for vellumd to bind.
int FreePort() {
  Poco::Net::ServerSocket s(Poco::Net::SocketAddress("127.0.0.1", 0));
  return s.address().port();
}

// vellumd started as scoutd starts it, with the budget's flags added.
class Vellumd {
 public:
  // Returns only once vellumd answers HTTP, so a test can send its first request at once. The two
  // limits go in as flags, and the tests expect the same numbers back in the error text.
  Vellumd(const ScratchDir& dir, int seconds, int mib) : port_(FreePort()) {
    platform::ChildSpec spec;
    spec.argv = {testing::InstalledProgram("vellumd"), "--port", std::to_string(port_), "--maxsize", "1200000",
                 "--cmapurl", dir / "cmaps/", "--extract_time_limit", std::to_string(seconds),
                 "--extract_memory_limit", std::to_string(mib)};
    spec.in = platform::StdStream::Null();
    auto child = platform::ChildProcess::Start(spec);
    if (!child) throw std::runtime_error(child.error().text);
    child_ = *child;
    if (!Eventually([&] { return Answers(); })) throw std::runtime_error("vellumd did not start");
  }
  // Each test declares its ScratchDir before its Vellumd, so the process is killed before the
  // directory's destructor runs.
  ~Vellumd() { child_->Kill(); }

  // Sends only the path, so vellumd must be able to open the file itself. A stopped extraction is
  // still HTTP 200: its failure stands in the JSON's status and error_info. A body that is not
  // JSON makes parse throw.
  nlohmann::json Extract(const std::string& path) const {
    const testing::Reply reply = testing::Send(
        port_, {"POST", "/extract", nlohmann::json{{"path", path}}.dump(), {{"Content-Type", "application/json"}}, false});
    EXPECT_EQ(reply.status, 200);
    return nlohmann::json::parse(reply.body);
  }

 private:
  // Any HTTP status counts as an answer. While vellumd is still starting, the failed connection
  // arrives as a Poco exception and means "not yet", so that Eventually asks again.
  bool Answers() const {
    try {
      return testing::Send(port_, {"GET", "/", "", {}, false}).status != 0;
    } catch (const Poco::Exception&) {
      return false;
    }
  }
  int port_;
  std::shared_ptr<platform::ChildProcess> child_;
};

// The reply must hold a string under "str": operator[] on a const object does not add a missing
// key.
bool Contains(const nlohmann::json& reply, const std::string& words) {
  return reply["str"].get<std::string>().find(words) != std::string::npos;
}

// With the default depth of 24 and fan-out of 4, the innermost form is drawn 4^23 times, about 7 *
// 10^13, so the 3 s limit is what ends the extraction.
TEST(VellumdBudget, NestedDrawingsStopAtTheTimeLimitAndTheNextPdfIsRead) {
  ScratchDir dir;
  WriteText(dir / "nested.pdf", testing::NestedDrawingsPdf());
  WriteText(dir / "plain.pdf", testing::PlainPdf("afterwards"));
  Vellumd vellumd(dir, 3, 256);

  const nlohmann::json nested = vellumd.Extract(dir / "nested.pdf");
  EXPECT_EQ(nested["status"], 1);
  EXPECT_EQ(nested["error_info"], "extraction stopped: time limit 3 s");

  // Asks the same vellumd again: stopping one extraction must not end the service or spoil the
  // next reply.
  const nlohmann::json plain = vellumd.Extract(dir / "plain.pdf");
  EXPECT_EQ(plain["status"], 0);
  EXPECT_EQ(plain["error_info"], "");
  EXPECT_TRUE(Contains(plain, "afterwards")) << plain.dump();
}

// The stream inflates to 3 * 1024 chunks of 1 MiB, twelve times the 256 MiB limit. The time limit
// is a generous 30 s here, so that the memory limit is the one reached and named.
TEST(VellumdBudget, StreamsThatInflatePastTheBudgetStopAtTheMemoryLimitAndTheNextPdfIsRead) {
  ScratchDir dir;
  const std::string inflating = testing::InflatingPdf(3);
  ASSERT_LT(inflating.size(), std::size_t{8} << 20);  // gigabytes from a few megabytes
  WriteText(dir / "inflating.pdf", inflating);
  WriteText(dir / "plain.pdf", testing::PlainPdf("afterwards"));
  Vellumd vellumd(dir, 30, 256);

  const nlohmann::json bomb = vellumd.Extract(dir / "inflating.pdf");
  EXPECT_EQ(bomb["status"], 1);
  EXPECT_EQ(bomb["error_info"], "extraction stopped: memory limit 256 MiB");

  const nlohmann::json plain = vellumd.Extract(dir / "plain.pdf");
  EXPECT_EQ(plain["status"], 0);
  EXPECT_TRUE(Contains(plain, "afterwards")) << plain.dump();
}

TEST(VellumdBudget, OtherPdfsAreReadWhileAHostileOneRuns) {
  ScratchDir dir;
  WriteText(dir / "nested.pdf", testing::NestedDrawingsPdf());
  // Each file has its own word, page0 to page3, so a reply made from another file would be
  // noticed.
  for (int i = 0; i < 4; ++i) WriteText(dir / ("plain" + std::to_string(i) + ".pdf"), testing::PlainPdf("page" + std::to_string(i)));
  Vellumd vellumd(dir, 10, 256);

  std::atomic<bool> hostile_done{false};
  // Declared after dir, vellumd and hostile_done, which it uses by reference: its destructor joins
  // first, while they still exist.
  std::jthread hostile([&] {
    const nlohmann::json nested = vellumd.Extract(dir / "nested.pdf");
    EXPECT_EQ(nested["error_info"], "extraction stopped: time limit 10 s");
    hostile_done = true;
  });
  // Once the hostile PDF is being read, the others must still be answered, and before it ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (int i = 0; i < 4; ++i) {
    const nlohmann::json plain = vellumd.Extract(dir / ("plain" + std::to_string(i) + ".pdf"));
    EXPECT_EQ(plain["status"], 0);
    EXPECT_TRUE(Contains(plain, "page" + std::to_string(i))) << plain.dump();
  }
  // The flag is set only after the hostile reply has come. The four plain replies therefore have
  // to fit into what the 500 ms sleep leaves of the 10 s limit.
  EXPECT_FALSE(hostile_done) << "the plain PDFs waited for the hostile one";
}

}  // namespace
}  // namespace quorvel
