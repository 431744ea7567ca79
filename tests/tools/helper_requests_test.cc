// The installed helper programs (gleand, vellumd, lensd), started by scoutd's real clients, over
// real HTTP on 127.0.0.1: they serve those clients and refuse what a web page in the user's
// browser, or a request smuggler, would send. lensd also opens only regular files and answers
// only requests that carry its key.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "extract/remote/client/extract_result.h"
#include "extract/remote/ocr/ocr.h"
#include "extract/remote/ocr/ocr_bean.h"
#include "extract/remote/ocr/ocr_token.h"
#include "extract/remote/otherdoc/otherdoc.h"
#include "extract/remote/pdf/pdf.h"
#include "extract/remote/service_fixture.h"
#include "lensd/server.h"
#include "support/installed.h"
#include "util/http/http_client.h"
#include "util/http/messages.h"
#include "util/http/raw_exchange.h"

namespace quorvel {
namespace {

namespace remote = extract::remote;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::InstalledProgram;
using testing::RawBody;
using testing::RawExchange;
using testing::RawRequest;
using testing::RawStatus;

const std::string kScan = testing::kFixtures + "/pdf/scan.png";
const std::string kPdf = testing::kFixtures + "/pdf/two-pages.pdf";

// GoogleTest builds a new fixture for each test, so every test has its own install folder and its
// own three clients.
class HelperRequestsTest : public ::testing::Test {
 protected:
  // Runs after the members are constructed: the clients already hold the folder's path, and the
  // programs must be linked before a test makes its first request.
  HelperRequestsTest() {
    install_.Link("gleand", InstalledProgram("gleand"));
    install_.Link("vellumd", InstalledProgram("vellumd"));
    install_.Link("ocr/lensd", InstalledProgram("ocr/lensd"));
  }

  // A request that never ends keeps a worker; a minute turns that into a failure, not a hang.
  static constexpr std::chrono::seconds kTimeout{60};

  // Must stay above the clients: their initializers call install_.Bin(), and they are destroyed
  // before it.
  testing::ScratchInstall install_;
  remote::otherdoc::Client gleand_{{.program_folder = install_.Bin(), .timeout = kTimeout}};
  remote::pdf::Client vellumd_{
      {.program_folder = install_.Bin(), .timeout = kTimeout, .first_port = testing::OwnFirstPort()}};
  remote::ocr::Client lensd_{
      {.program_folder = install_.Bin(), .timeout = kTimeout, .first_port = testing::OwnFirstPort(10)}};
};

// One row drives both ways of asking: serve goes through the client, body is sent by hand. Both
// must name the same document, because the same marker is looked for in both replies.
struct Helper {
  const char* name;
  const char* route;
  std::function<remote::client::ExtractResult()> serve;  // scoutd's own request, by its real client
  // A function and not a number, because it is asked only after serve has made the client's first
  // request.
  std::function<int()> port;
  std::string body;    // the same request's body, for the raw requests
  std::string marker;  // in the document's text
};

TEST_F(HelperRequestsTest, EachHelperServesScoutdAndRefusesWebPagesAndDoubledHeaders) {
  const std::string secret = install_.Path("secret.txt");
  testing::WriteText(secret, "harbour secret of the owner");
  // The raw lensd request needs the key that belongs to the client's token. Without it lensd would
  // still reply 200, but with an error in place of the marker.
  const std::int64_t key = *remote::ocr::KeyValidate(lensd_.Token());
  const Helper helpers[] = {
      {"gleand", "/extract", [&] { return gleand_.Extract(secret); }, [&] { return gleand_.Port(); },
       nlohmann::json{{"path", secret}}.dump(), "harbour secret"},
      {"vellumd", "/extract", [&] { return vellumd_.Extract(kPdf); }, [&] { return vellumd_.Port(); },
       nlohmann::json{{"path", kPdf}}.dump(), "lighthouse"},
      {"lensd", "/rec", [&] { return lensd_.Extract(kScan); }, [&] { return lensd_.Port(); },
       nlohmann::json{{"imagepath", kScan}, {"keyvalidate", key}}.dump(), "Invoice"},
  };
  for (const auto& h : helpers) {
    SCOPED_TRACE(h.name);
    const auto served = h.serve();
    // An ASSERT, since the raw requests below need a running helper and its port.
    ASSERT_EQ(served.code, remote::client::ExtractOk) << served.error;
    EXPECT_THAT(served.text, HasSubstr(h.marker));

    const int port = h.port();
    const std::string p = std::to_string(port);
    const std::string own = "Host: 127.0.0.1:" + p;
    const std::string json = "Content-Type: application/json";
    const std::string length = "Content-Length: " + std::to_string(h.body.size());
    // The same body in chunked framing, for the two rows whose Transfer-Encoding header announces
    // it.
    const std::string chunked = testing::Chunked(h.body);
    // The first row must be accepted, and also shows that localhost is a valid Host. The others
    // each spoil one thing: a foreign Host or an Origin gives 403, even the helper's own origin; a
    // wrong content type gives 415; doubled or contradictory headers give 400, even when both
    // copies are equal, as with the two null Origins.
    const struct {
      const char* label;
      std::vector<std::string> headers;
      std::string body;
      int status;
    } cases[] = {
        {"the same request, raw", {"Host: localhost:" + p, json, length, "Connection: close"}, h.body, 200},
        {"rebound name", {"Host: attacker.example:" + p, json, length}, h.body, 403},
        {"web page's origin", {own, "Origin: http://attacker.example", json, length}, h.body, 403},
        {"own origin", {own, "Origin: http://127.0.0.1:" + p, json, length}, h.body, 403},
        {"text/plain", {own, "Content-Type: text/plain", length}, h.body, 415},
        {"two Hosts", {own, "Host: attacker.example:" + p, json, length}, h.body, 400},
        {"two Origins", {own, "Origin: null", "Origin: null", json, length}, h.body, 400},
        {"two lengths", {own, json, length, "Content-Length: 0"}, h.body, 400},
        {"two encodings", {own, json, "Transfer-Encoding: chunked", "Transfer-Encoding: identity"}, chunked, 400},
        {"length and encoding", {own, json, length, "Transfer-Encoding: chunked"}, chunked, 400},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.label);
      const std::string reply = RawExchange(port, RawRequest("POST", h.route, c.headers, c.body));
      EXPECT_EQ(RawStatus(reply), c.status) << reply.substr(0, 300);
      if (c.status == 200) {
        EXPECT_THAT(RawBody(reply), HasSubstr(h.marker));
      } else {
        // Searches the whole reply, headers included: a refusal must not carry the document's text
        // along with its error status.
        EXPECT_THAT(reply, Not(HasSubstr(h.marker)));
      }
    }
    // The refused requests must not have ended the helper or left it unable to serve its client.
    EXPECT_EQ(h.serve().code, remote::client::ExtractOk) << "still serves scoutd";
  }
}

TEST_F(HelperRequestsTest, LensdFailsAtOnceForWhatIsNoRegularFileAndFollowsLinksToImages) {
  const std::string fifo = install_.Path("scan.png.fifo");
  // Opening a FIFO for reading normally blocks until a writer opens it, and nothing here ever
  // writes.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = install_.Path("link.png");
  std::filesystem::create_symlink(kScan, link);
  const std::string link_to_fifo = install_.Path("fifo-link.png");
  // A check that looked only at the path itself would see a link here and not the FIFO behind it.
  // The link to a real image, asked for last, shows that refusing links altogether would be wrong
  // too.
  std::filesystem::create_symlink(fifo, link_to_fifo);

  // More FIFO requests than lensd has workers: one that blocked would keep its worker for good,
  // and the image after them would never be served.
  for (int i = 0; i < 10; ++i) {
    // Ten rounds of four paths make 40 requests. /dev/zero can be opened but never ends, and
    // install_.Bin() is a directory.
    for (const std::string& path : {fifo, link_to_fifo, std::string("/dev/zero"), install_.Bin()}) {
      SCOPED_TRACE(path);
      const auto r = lensd_.Extract(path);
      // The error must be lensd's own answer, with its text, and not the client giving up after
      // kTimeout.
      EXPECT_EQ(r.code, remote::client::ExtractServiceError);
      EXPECT_EQ(r.error, "error for image");
    }
  }
  const auto r = lensd_.Extract(link);
  ASSERT_EQ(r.code, remote::client::ExtractOk) << r.error;
  EXPECT_THAT(r.text, HasSubstr("Invoice"));
}

TEST_F(HelperRequestsTest, LensdAnswersOnlyItsOwnKey) {
  // The client's request comes first, so that lensd is running when the raw posts below ask for
  // its port.
  ASSERT_EQ(lensd_.Extract(kScan).code, remote::client::ExtractOk);
  const std::int64_t key = *remote::ocr::KeyValidate(lensd_.Token());
  // Each wrong key is close to the right one. Flipping bit 62 leaves the low 32 bits alone, so a
  // comparison narrowed to 32 bits would accept it. The text row has the right digits but the
  // wrong JSON type.
  const struct {
    const char* label;
    nlohmann::json keyvalidate;  // null: left out
    bool served;
  } cases[] = {
      {"its key", key, true},
      {"one more", key + 1, false},
      {"the highest bit apart", key ^ (std::int64_t{1} << 62), false},
      {"the token without the offset", key - remote::ocr::OcrTokenOffset, false},
      {"as text", std::to_string(key), false},
      {"none", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    nlohmann::json body{{"imagepath", kScan}};
    if (!c.keyvalidate.is_null()) body["keyvalidate"] = c.keyvalidate;
    const auto reply = testing::Post(lensd_.Port(), "/rec", body.dump());
    // A refused key is HTTP 200 as well, so only the decoded status tells the rows apart.
    ASSERT_EQ(reply.status, 200);
    const auto res = remote::ocr::DecodeOcrExtractRes(reply.body);
    if (c.served) {
      EXPECT_EQ(res.status, 0);
      // Must be an ASSERT, because the next line indexes the first element. That element has a
      // status of its own, for the image, beside the reply's.
      ASSERT_EQ(res.data.size(), 1u);
      EXPECT_EQ(res.data[0].status, 0);
    } else {
      EXPECT_EQ(res.status, 1);
      EXPECT_EQ(res.error_info, lensd::kBadKey);
      EXPECT_TRUE(res.data.empty());
    }
  }
}

}  // namespace
}  // namespace quorvel
