/*
 * Sends commands to other machines through the WebRTC manager and turns their replies into local
 * HTTP replies or progress frames. The request routes obtain a connected manager, send through
 * Call and read messages with Next until an end, an error or no further message. Ping and search
 * ask many machines in parallel; document and preview ask one; download fetches its files one
 * after another into a local folder. Once the calls have begun, a failure reported for one machine
 * or file is kept in its own entry and the others go on.
 */
#include "server/local/controller/p2p.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "bean/file_info.h"
#include "bean/p2p_req.h"
#include "bean/rtc_message.h"
#include "bean/search_info.h"
#include "server/local/controller/messages.h"
#include "server/p2p/rtc/rtc_codec.h"
#include "service/fileop.h"
#include "service/preview/image_sniff.h"
#include "service/messages.h"
#include "util/common/spawn.h"
#include "util/fields/json.h"
#include "util/fs/clean_path.h"
#include "util/fs/file_tests.h"
#include "util/fs/write_all.h"
#include "util/log/log.h"

namespace quorvel::server::local::controller {
namespace {

using namespace std::chrono_literals;
using bean::MetaOf;
using p2p::rtc::PeerCall;

constexpr auto kPingWait = 20s;
constexpr auto kSearchWait = 240s;
constexpr auto kDocumentWait = 50s;
constexpr auto kDownloadWait = 20s;
constexpr auto kPreviewWait = 50s;
// One request names at most this many machines (one task each).
constexpr std::size_t kMaxMachines = 64;

Result Object(nlohmann::ordered_json data, Meta meta) {
  Result r;
  r.Data = std::move(data);
  r.Meta = std::move(meta);
  return r;
}

// The manager, its signalling connection checked; the failure meta otherwise.
Expected<std::shared_ptr<p2p::rtc::WebRtcManager>> Connected(const Deps& deps) {
  // A missing control and a control without a manager get the same answer. The shared pointer that
  // is returned keeps the manager alive while a route uses it, even if access is stopped
  // meanwhile.
  auto manager = deps.p2p ? deps.p2p->Manager() : nullptr;
  if (!manager) return Fail(msg::kP2pNotInited);
  if (auto ok = manager->AppConnection(); !ok) return tl::unexpected(ok.error());
  return manager;
}

Meta ConnectFailMeta(const Error& e) { return MetaOf(kStatusFail, msg::kP2pConnectFailed, e.text); }

// The cause goes into the meta's name and not its message; FetchOne relies on that when it takes a
// failure's name as the cause.
Result LocalFailure(const std::string& text) { return Object(nullptr, MetaOf(kStatusFail, text, "")); }

// Bytes that cannot be decoded become a failure result, so callers need no second error path.
Result Decoded(std::string_view bytes) {
  auto result = p2p::rtc::DecodeResult(bytes);
  if (!result) return LocalFailure(result.error().text);
  return *result;
}

// The reply of a call of several parts, as one Result.
Result Gather(PeerCall& pc, bool log_parts) {
  std::string buffer;
  // Parts are joined in order of arrival and decoded only at the end message, since one part alone
  // need not be a complete record: parts "ab" and "cd" followed by an end with "e" decode as
  // "abcde". An error message is decoded on its own and the parts so far are dropped. Other
  // message types are ignored, and running out of messages counts as a time-out.
  while (auto r = pc.call->Next()) {
    if (r->err) return LocalFailure(*r->err);
    const auto& m = *r->res;
    if (m.Type == bean::kRtcTypeResultPart) {
      if (log_parts) LOGD("len part ...", m.Content.size());
      buffer += m.Content;
    } else if (m.Type == bean::kRtcTypeEnd) {
      buffer += m.Content;
      return Decoded(buffer);
    } else if (m.Type == bean::kRtcTypeError) {
      return Decoded(m.Content);
    }
  }
  return LocalFailure("request timeout");
}

Expected<PeerCall> Call(p2p::rtc::WebRtcManager& manager, const std::string& machine, const std::string& token,
                        int cmd, const nlohmann::ordered_json& payload, std::chrono::seconds wait) {
  return manager.AppRequest(machine, token, cmd, p2p::rtc::EncodeRecord(payload), wait);
}

// Runs one request per machine at once; each result goes into the map under the machine's id.
template <typename Fn>
nlohmann::ordered_json PerMachine(const std::vector<bean::P2pMachineInfo>& machines, Fn fn) {
  std::mutex mu;  // guards results
  std::map<std::string, Result> results;
  {
    // The inner scope is what waits for the tasks: destroying the vector joins each jthread.
    // Without it the loop below would read results unlocked while tasks still write to it, and the
    // references the tasks hold could outlive this call.
    std::vector<std::jthread> tasks;
    for (const auto& m : machines) {
      tasks.push_back(Spawn("p2p-call", [&, m](std::stop_token) {
        // Runs outside the lock so that the calls overlap: machines that take 2, 5 and 9 seconds
        // are done after about 9 seconds, not 16.
        Result r = fn(m);
        std::lock_guard lk(mu);
        // A machine listed twice is asked twice, and the result stored last remains.
        results[m.MachineId] = std::move(r);
      }));
    }
  }
  nlohmann::ordered_json data = nlohmann::ordered_json::object();
  // The map is sorted by key, so the reply lists machines by id and not in the order of the
  // request.
  for (auto& [id, r] : results) data[id] = {{"data", r.Data}, {"meta", MetaJson(r.Meta)}};
  return data;
}

// The other machine sends a thumbnail (PNG) or, for a small file that is no image, the file.
std::string ImageContentType(std::string_view bytes) {
  using service::preview::ImageType;
  switch (service::preview::SniffImageType(bytes)) {
    case ImageType::kPng: return "image/png";
    case ImageType::kJpeg: return "image/jpeg";
    case ImageType::kGif: return "image/gif";
    case ImageType::kWebp: return "image/webp";
    // Bytes of no listed image type are labelled as plain binary data.
    default: return "application/octet-stream";
  }
}

}  // namespace

Reply P2pStart(const Deps& deps, const Request&) {
  if (!deps.p2p) return FullReply(Object("", MetaOf(kStatusFail, msg::kP2pNotInited, msg::kP2pNotInited)));
  auto started = deps.p2p->Start();
  if (!started)
    return FullReply(Object(deps.p2p->MachineId(), MetaOf(kStatusFail, started.error().text, started.error().text)));
  return FullReply(Object(deps.p2p->MachineId(), MetaOf(kStatusSuccess, kStatusSuccess, "")));
}

Reply P2pStop(const Deps& deps, const Request&) {
  if (deps.p2p) deps.p2p->Stop();
  // Without a control this still succeeds, with false as data. Otherwise the data is the state
  // read back after the stop.
  return FullReply(Object(deps.p2p && deps.p2p->Started(), MetaOf(kStatusSuccess, kStatusSuccess, "")));
}

Reply P2pChangeToken(const Deps& deps, const Request&) {
  if (!deps.p2p) return FullReply(Object(nullptr, MetaOf(kStatusFail, msg::kP2pNotInited, "")));
  return FullReply(Object(deps.p2p->ChangeToken(), MetaOf(kStatusSuccess, kStatusSuccess, kStatusSuccess)));
}

Reply P2pPing(const Deps& deps, const Request& request) {
  auto req = fields::ParseJson<bean::P2pPingReq>(request.body);
  auto manager = Connected(deps);
  if (!manager) return FullReply(Object(nlohmann::ordered_json::object(), ConnectFailMeta(manager.error())));
  if (req.Machines.size() > kMaxMachines)
    return FullReply(Object(nlohmann::ordered_json::object(), MetaOf(kStatusFail, msg::kP2pTooManyMachines, "")));
  // Capturing by reference is sound here because PerMachine does not return before its tasks have
  // ended. The size check above comes first, so too long a list starts no thread.
  auto data = PerMachine(req.Machines, [&](const bean::P2pMachineInfo& m) {
    Result r = Object("", Meta{});
    auto pc = Call(**manager, m.MachineId, m.MachineToken, bean::kRtcCmdPing, "", kPingWait);
    if (!pc) {
      r.Meta = MetaOf(kStatusFail, pc.error().text, "");
      return r;
    }
    auto first = pc->call->Next();
    // No message at all reads as a time-out, while a message with err set carries its own cause.
    // Both must be ruled out before res is read below.
    if (!first || first->err) {
      r.Meta = MetaOf(kStatusFail, first ? *first->err : "request timeout", "");
      return r;
    }
    // A ping reply is small: its one part holds the whole result.
    r.Meta = Decoded(first->res->Content).Meta;
    return r;
  });
  return FullReply(Object(std::move(data), MetaOf(kStatusSuccess, kStatusSuccess, "")));
}

Reply P2pSearch(const Deps& deps, const Request& request) {
  // The body is parsed twice, once for the machines to ask and once for the search itself.
  auto machines = fields::ParseJson<bean::P2pMachines>(request.body).Machines;
  auto info = fields::ParseJson<bean::SearchInfo>(request.body);  // no machine list goes out
  auto manager = Connected(deps);
  if (!manager) return FullReply(Object(nlohmann::ordered_json::object(), ConnectFailMeta(manager.error())));
  if (machines.size() > kMaxMachines)
    return FullReply(Object(nlohmann::ordered_json::object(), MetaOf(kStatusFail, msg::kP2pTooManyMachines, "")));
  nlohmann::ordered_json payload = fields::ToJson(info);
  // The key is sent with an empty list, so no machine receives the ids and tokens of the others.
  // The payload is complete before the tasks start, and they only read it.
  payload["machines"] = nlohmann::ordered_json::array();
  auto data = PerMachine(machines, [&](const bean::P2pMachineInfo& m) {
    auto pc = Call(**manager, m.MachineId, m.MachineToken, bean::kRtcCmdSearch, payload, kSearchWait);
    if (!pc) return LocalFailure(pc.error().text);
    return Gather(*pc, true);
  });
  return FullReply(Object(std::move(data), MetaOf(kStatusSuccess, kStatusSuccess, "")));
}

Reply P2pDocument(const Deps& deps, const Request& request) {
  auto req = fields::ParseJson<bean::P2pDocumentReq>(request.body);
  LOGD("P2pDocument:", req.MachineId, req.ID, req.FileCati);
  auto manager = Connected(deps);
  if (!manager) return FullReply(Object(nullptr, ConnectFailMeta(manager.error())));
  auto pc = Call(**manager, req.MachineId, req.MachineToken, bean::kRtcCmdDocument, fields::ToJson(req), kDocumentWait);
  if (!pc) return FullReply(LocalFailure(pc.error().text));
  return FullReply(Gather(*pc, false));
}

Reply P2pPreviewImage(const Deps& deps, const Request& request) {
  bean::P2pDocumentReq req;
  req.ID = QueryParameter(request.query, "filename");
  req.MachineId = QueryParameter(request.query, "machineid");
  req.MachineToken = QueryParameter(request.query, "token");
  auto manager = Connected(deps);
  if (!manager) {
    LOGD("preview check ", manager.error().text);
    return FullReply(Object(nullptr, ConnectFailMeta(manager.error())));
  }
  LOGD("send data");
  auto pc = Call(**manager, req.MachineId, req.MachineToken, bean::kRtcCmdPreviewImage, fields::ToJson(req),
                 kPreviewWait);
  if (!pc) return FullReply(LocalFailure(pc.error().text));
  std::string image;
  // Starts as a time-out, so a loop that runs out of messages without an end or an error leaves
  // the right failure behind.
  Result result = LocalFailure("request timeout");
  while (auto r = pc->call->Next()) {
    if (r->err) {
      result = LocalFailure(*r->err);
      break;
    }
    if (r->res->Type == bean::kRtcTypeError) {
      result = Decoded(r->res->Content);
      break;
    }
    if (r->res->Type == bean::kRtcTypeEnd) {
      LOGD("recieve data");
      // The image is taken from the end message alone; unlike Gather, this loop does not join
      // parts.
      image = std::move(r->res->Content);
      result.Meta = MetaOf(kStatusSuccess, kStatusSuccess, "");
      break;
    }
  }
  if (result.Meta.Status == kStatusFail) {
    LOGD("error", result.Meta.Name);
    return FullReply(result);
  }
  Reply reply;
  // Must come before the move on the next line, which takes the bytes out of image.
  reply.content_type = ImageContentType(image);
  reply.body = std::move(image);
  // The other machine may send a small file that is no image as it is: never let it be sniffed.
  reply.headers = {{"X-Content-Type-Options", "nosniff"}, {"Content-Security-Policy", "default-src 'none'; sandbox"}};
  return reply;
}

namespace {

Result DownloadFrame(const bean::P2pDowloadRes& res, Meta meta) {
  return Object(fields::ToJson(res), std::move(meta));
}

// One file of a download: fetched into target; the cause when it fails.
std::optional<std::string> FetchOne(p2p::rtc::WebRtcManager& manager, const bean::P2pDocumentReq& item,
                                    const std::string& target, ProgressStream& stream, bean::P2pDowloadRes& res,
                                    float base, float share) {
  // Opened before the call, so a local error is found without asking the other machine. O_NOFOLLOW
  // makes the open fail when target itself is a symbolic link, instead of writing through it.
  // O_APPEND puts each part behind the previous one, which is why the caller clears away an
  // existing file first.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return std::string(std::strerror(errno));
  // Closes the descriptor on each of the returns below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  auto pc = Call(manager, item.MachineId, item.MachineToken, bean::kRtcCmdDownload, fields::ToJson(item), kDownloadWait);
  if (!pc) return pc.error().text;
  std::int64_t size = 0;
  std::int64_t received = 0;
  while (auto r = pc->call->Next()) {
    if (r->err) return *r->err;
    const auto& m = *r->res;
    if (m.Type == bean::kRtcTypeDownloadHead) {
      if (auto head = p2p::rtc::DecodeRecord(m.Content); head && head->is_object()) {
        bean::FileInfo info;
        fields::FromJson(*head, info);
        // Stays 0 when the head is absent or cannot be decoded.
        size = info.Size;
      }
    } else if (m.Type == bean::kRtcTypeDownloadPart) {
      if (const int error = fs::WriteAll(fd, m.Content); error != 0) return std::string(std::strerror(error));
      received += static_cast<std::int64_t>(m.Content.size());
      // With no known size a part counts as the file's full share, which also avoids dividing by
      // zero.
      float fraction = size > 0 ? static_cast<float>(received) / static_cast<float>(size) : 1.0f;
      // With two files share is 47.5, so half of the second file gives 47.5 + 5 + 23.75 = 76.25.
      res.Percent = base + 5.0f + fraction * share;
      stream.Send(DownloadFrame(res, MetaOf(kStatusProgress, kStatusProgress, kStatusProgress)));
    } else if (m.Type == bean::kRtcTypeEnd) {
      // The end message decides success; the byte count serves only the percent.
      return std::nullopt;
    } else if (m.Type == bean::kRtcTypeError) {
      return Decoded(m.Content).Meta.Name;
    }
  }
  return std::string("request timeout");
}

}  // namespace

void P2pDownLoad(const Deps& deps, ProgressStream& stream) {
  auto req = ReadRequestRecord<bean::P2pDowloadReq>(stream);
  if (!req) return;
  bean::P2pDowloadRes res;
  auto manager = Connected(deps);
  if (!manager) {
    stream.Send(DownloadFrame(res, ConnectFailMeta(manager.error())));
    return;
  }
  stream.Send(DownloadFrame(res, MetaOf(kStatusProgress, kStatusProgress, kStatusProgress)));
  const float n = static_cast<float>(req->Files.size());
  // The files share 95 percent on top of a fixed 5: two files reach 52.5 and then 100. An empty
  // list must not divide by zero and goes straight to the complete frame.
  const float x = req->Files.empty() ? 0.0f : 95.0f / n;
  const std::string folder = fs::CleanPath(req->ToFolder);
  for (std::size_t g = 0; g < req->Files.size(); ++g) {
    const auto& item = req->Files[g];
    // Only the base name of the other machine's path (split at either separator) is used here.
    const std::size_t cut = item.ID.find_last_of("/\\");
    // Both "a/b.txt" and "a\b.txt" give "b.txt". A path that ends in a separator gives an empty
    // name, which is refused below.
    const std::string name = cut == std::string::npos ? item.ID : item.ID.substr(cut + 1);
    std::optional<std::string> cause;
    const std::string target = folder + "/" + name;
    // These names would stand for the folder itself or its parent, not for a file inside it.
    if (name.empty() || name == "." || name == "..") {
      cause = msg::kP2pInvalidFileName;
    } else if (fs::Exists(target)) {
      // Without Force an existing target is kept and reported. With it the file must be gone
      // before the fetch, because FetchOne appends and old bytes would stay in front of the new
      // ones. A failed delete therefore matters only if the file is still there.
      if (!req->Force) cause = service::msg::kTargetExists;
      else if (auto removed = service::DeleteFile(deps.stores, target, item.FileCati); !removed && fs::Exists(target))
        cause = service::msg::kTargetNotRemoved;
    }
    if (cause) {
      // A refused file has no frame of its own; its entry travels with the next one, at the latest
      // the complete frame.
      res.FailIds.push_back({item.MachineId, "", item.ID, item.FileCati, *cause});
      continue;
    }
    cause = FetchOne(**manager, item, target, stream, res, static_cast<float>(g) * x, x);
    if (cause) res.FailIds.push_back({item.MachineId, "", item.ID, item.FileCati, *cause});
    // Moves to the end of this file's share even if the fetch failed, so the next file starts from
    // the right base.
    res.Percent = static_cast<float>(g + 1) * x + 5.0f;
    stream.Send(DownloadFrame(res, MetaOf(kStatusProgress, kStatusProgress, kStatusProgress)));
  }
  // Complete means that the list was worked through, not that each file arrived: the failures are
  // in FailIds.
  stream.Send(DownloadFrame(res, MetaOf(kStatusComplete, kStatusComplete, kStatusComplete)));
}

}  // namespace quorvel::server::local::controller
