// The data-channel call protocol in one process: requests on the offering side, replies written
// by the answering side's writers and delivered in chosen orders, late, or not at all.
#include "server/p2p/rtc/call_table.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "server/p2p/handler/writers.h"
#include "server/p2p/rtc/messages.h"
#include "server/p2p/rtc/rtc_codec.h"

namespace quorvel::p2p::rtc {
namespace {

using namespace std::chrono_literals;

// The answering side's channel: keeps each message written.
struct Collect final : abstract::RtcResponseWriter {
  Expected<void> WriteResponse(std::string bytes) override {
    messages.push_back(std::move(bytes));
    return {};
  }
  std::vector<std::string> messages;
};

// Stands in for the channel of the offering side by decoding each outgoing message and keeping it.
// The function from Fn captures `this`, so the Sent object must outlive its use.
struct Sent {
  std::vector<bean::RtcMessage> requests;
  CallTable::SendFn Fn() {
    return [this](const std::string& bytes) -> Expected<void> {
      auto m = DecodeRtcMessage(bytes);
      if (!m) return Fail(m.error().text);
      requests.push_back(*m);
      return {};
    };
  }
};

// The result's encoded size is steered by two strings: `text_bytes` for the bulk and `pad` for the
// last few bytes.
bean::Result BigResult(std::size_t text_bytes, std::size_t pad = 0) {
  bean::Result r;
  r.Data = nlohmann::ordered_json::object();
  r.Data["text"] = std::string(text_bytes, 'x');
  r.Data["pad"] = std::string(pad, 'p');
  r.Meta.Status = "success";
  return r;
}

// Reads a call to its end, joining result parts as the local handlers do.
std::string Gather(Call& call, int* parts = nullptr) {
  std::string joined;
  // Next gives nothing once the call has ended, which stops the loop. An error is reported as a
  // test failure but does not stop the reading by itself.
  while (auto r = call.Next()) {
    EXPECT_FALSE(r->err) << *r->err;
    if (!r->res) break;
    joined += r->res->Content;
    if (parts) ++*parts;
  }
  return joined;
}

TEST(CallTableTest, RequestsCarryIdsFromOneAndTheirFields) {
  CallTable table;
  Sent sent;
  auto c1 = table.Request(sent.Fn(), bean::kRtcCmdPing, "code12", "", 1s);
  auto c2 = table.Request(sent.Fn(), bean::kRtcCmdSearch, "code12", "payload", 1s);
  ASSERT_EQ(sent.requests.size(), 2u);
  EXPECT_EQ(sent.requests[0].ID, 1u);
  EXPECT_EQ(sent.requests[1].ID, 2u);
  EXPECT_EQ(sent.requests[1].Cmd, bean::kRtcCmdSearch);
  EXPECT_EQ(sent.requests[1].Token, "code12");
  EXPECT_EQ(sent.requests[1].Content, "payload");
  EXPECT_EQ(sent.requests[1].Type, bean::kRtcTypeRequest);
  // Ids are counted per table, so a second table starts at 1 again. Its request is the third in
  // `sent`, hence index 2.
  CallTable fresh;
  auto c3 = fresh.Request(sent.Fn(), bean::kRtcCmdPing, "", "", 1s);
  EXPECT_EQ(sent.requests[2].ID, 1u);
}

TEST(CallTableTest, ResultsAreCutIntoPartsThatFitAndJoinWhole) {
  // Encodings of these lengths go as these parts.
  struct Case {
    std::size_t encoded;
    std::vector<std::size_t> parts;
  };
  // A part holds at most 64512 bytes of the encoded result, 1024 less than the 65536 allowed for
  // the whole message, which leaves room for the other fields. One byte more makes a second part
  // of 1 byte, while an exact multiple such as 129024 makes two full parts and no empty third.
  const Case cases[] = {{64512, {64512}}, {64513, {64512, 1}}, {129024, {64512, 64512}}, {100, {100}}};
  for (const auto& c : cases) {
    // Find the text length whose result encodes to exactly c.encoded bytes.
    // (string headers grow at some lengths, so a short pad string fills the gap)
    std::size_t n = c.encoded > 100 ? c.encoded - 100 : 0, pad = 0;
    while (EncodeResult(BigResult(n + 1)).size() <= c.encoded) ++n;
    while (EncodeResult(BigResult(n, pad)).size() < c.encoded && pad < 31) ++pad;
    auto result = BigResult(n, pad);
    // Guards the search above: if the padding could not reach the exact length, the part sizes
    // below would not test the boundary.
    ASSERT_EQ(EncodeResult(result).size(), c.encoded);
    Collect out;
    handler::WriteResult(7, out, result);
    ASSERT_EQ(out.messages.size(), c.parts.size()) << c.encoded;
    std::string joined;
    for (std::size_t i = 0; i < out.messages.size(); ++i) {
      auto m = DecodeRtcMessage(out.messages[i]);
      ASSERT_TRUE(m);
      EXPECT_EQ(m->ID, 7u);
      EXPECT_EQ(m->Content.size(), c.parts[i]);
      // The last part carries both content and the end type, so no separate end message follows. A
      // result that fits in one part is a single end message.
      EXPECT_EQ(m->Type, i + 1 == c.parts.size() ? bean::kRtcTypeEnd : bean::kRtcTypeResultPart);
      EXPECT_LE(out.messages[i].size(), 65536u);
      joined += m->Content;
    }
    auto back = DecodeResult(joined);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Data, result.Data);
  }
}

TEST(CallTableTest, InterleavedPartsOfTwoCallsReachTheirOwnCalls) {
  CallTable table;
  Sent sent;
  auto a = table.Request(sent.Fn(), bean::kRtcCmdSearch, "", "", 5s);
  auto b = table.Request(sent.Fn(), bean::kRtcCmdSearch, "", "", 5s);
  Collect ra, rb;
  handler::WriteResult(a->Id(), ra, BigResult(200000));
  handler::WriteResult(b->Id(), rb, BigResult(70000));
  // 200000 bytes of text need four parts of up to 64512 bytes, and 70000 need two. The deliveries
  // below index the parts directly, so they depend on this.
  ASSERT_GE(ra.messages.size(), 3u);
  // b's parts arrive first, then a's last part ahead of its others would break a: the channel is
  // ordered per call, so interleave the calls only.
  EXPECT_TRUE(table.HandleRes(rb.messages[0]));
  EXPECT_TRUE(table.HandleRes(ra.messages[0]));
  EXPECT_TRUE(table.HandleRes(ra.messages[1]));
  EXPECT_TRUE(table.HandleRes(rb.messages[1]));
  for (std::size_t i = 2; i < ra.messages.size(); ++i) EXPECT_TRUE(table.HandleRes(ra.messages[i]));
  // Everything was delivered before the first read, so the calls must have queued their parts.
  // Reading `a` first also shows that b's parts wait for b.
  auto ja = DecodeResult(Gather(*a));
  auto jb = DecodeResult(Gather(*b));
  ASSERT_TRUE(ja && jb);
  EXPECT_EQ(ja->Data["text"].get<std::string>().size(), 200000u);
  EXPECT_EQ(jb->Data["text"].get<std::string>().size(), 70000u);
}

TEST(CallTableTest, OnePartOfTypeEndEndsTheCallAndASecondEndIsDropped) {
  CallTable table;
  Sent sent;
  auto call = table.Request(sent.Fn(), bean::kRtcCmdPing, "", "", 5s);
  Collect out;
  handler::WriteMeta(call->Id(), bean::kRtcTypeEnd, out, {"success", "", "", "success", ""});
  handler::WriteMeta(call->Id(), bean::kRtcTypeEnd, out, {"second", "", "", "", ""});
  // HandleRes returns true for the second end as well: true means that the message decoded, not
  // that a call took it.
  for (auto& m : out.messages) EXPECT_TRUE(table.HandleRes(m));
  int parts = 0;
  auto result = DecodeResult(Gather(*call, &parts));
  EXPECT_EQ(parts, 1);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->Meta.Status, "success");
}

TEST(CallTableTest, ALatePartIsDroppedAndLaterCallsStillWork) {
  // The 20 ms given to Request governs the wait for the first reply, and it runs out although
  // `later_wait` is 5 s.
  CallTable table(CallOptions{.later_wait = 5s});
  Sent sent;
  auto first = table.Request(sent.Fn(), bean::kRtcCmdPing, "", "", 20ms);
  auto r = first->Next();
  ASSERT_TRUE(r && r->err);
  EXPECT_EQ(*r->err, msg::kRequestTimeout);
  // The time-out is itself the end of the call: it is reported once, and after that Next gives
  // nothing, even when the reply arrives late.
  EXPECT_FALSE(first->Next());
  Collect late;
  handler::WriteMeta(first->Id(), bean::kRtcTypeEnd, late, {"late", "", "", "", ""});
  EXPECT_TRUE(table.HandleRes(late.messages[0]));
  EXPECT_FALSE(first->Next());
  // Dropping the call tests the other late case, where the id matches no call. The message is
  // still well formed, so HandleRes returns true.
  first.reset();
  EXPECT_TRUE(table.HandleRes(late.messages[0]));  // no call at all any more

  auto second = table.Request(sent.Fn(), bean::kRtcCmdPing, "", "", 5s);
  // The id of the abandoned call is not used again, so a late reply to call 1 cannot be taken for
  // one to call 2.
  EXPECT_EQ(second->Id(), 2u);
  Collect out;
  handler::WriteMeta(second->Id(), bean::kRtcTypeEnd, out, {"success", "", "", "", ""});
  EXPECT_TRUE(table.HandleRes(out.messages[0]));
  auto result = DecodeResult(Gather(*second));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->Meta.Status, "success");
}

TEST(CallTableTest, ALostPeerEndsEveryWaitingCallWithAnError) {
  CallTable table;
  Sent sent;
  // The hour keeps the call's own time-out out of play, so the error has to come from FailAll.
  auto call = table.Request(sent.Fn(), bean::kRtcCmdSearch, "", "", std::chrono::hours(1));
  std::optional<AppResponse> got;
  std::jthread reader([&] { got = call->Next(); });
  // The reader may not have entered Next yet. The test holds either way, because a failure
  // recorded before the read must still be returned by it.
  table.FailAll(msg::kConnectionLost);
  // `got` is written by the reader thread, so it may be read only after the join.
  reader.join();
  ASSERT_TRUE(got && got->err);
  EXPECT_EQ(*got->err, msg::kConnectionLost);
}

TEST(CallTableTest, AFailedSendIsTheOnlyReply) {
  CallTable table;
  // The send error does not come back from Request itself; it is queued as the call's reply, so
  // callers handle it in the same loop as other errors. Without that, Next would wait for the full
  // hour.
  auto call = table.Request([](const std::string&) -> Expected<void> { return Fail("channel closed"); },
                            bean::kRtcCmdPing, "", "", std::chrono::hours(1));
  auto r = call->Next();
  ASSERT_TRUE(r && r->err);
  EXPECT_EQ(*r->err, "channel closed");
  EXPECT_FALSE(call->Next());
}

TEST(CallTableTest, MessagesThatDoNotDecodeAreDropped) {
  CallTable table;
  // The byte 0xc1 is never used in MessagePack, so decoding must fail at the first byte. HandleRes
  // reports that with false instead of ending the calls.
  EXPECT_FALSE(table.HandleRes("\xc1 not msgpack"));
  EXPECT_FALSE(DecodeRtcMessage(""));
}

}  // namespace
}  // namespace quorvel::p2p::rtc
