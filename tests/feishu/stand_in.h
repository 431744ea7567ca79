/*
 * Every request goes through Serve, which records it and, while holding one mutex, lets Handle
 * turn the shared State into an Answer value; the delay of a slow download and the sending come
 * after the lock is released. A login or refresh issues a numbered token pair that replaces the
 * last one, and the /open-apis/ routes accept only the newest access token. An export takes three
 * calls: create a ticket, poll it until its status is 0, then fetch the file token that poll gave.
 * Tests steer and read the state through Locked, AddDoc and Seen while server threads answer.
 */
#pragma once
// A stand-in of the cloud-documents platform for the tests: a loopback HTTP server on a port of
// its own that answers every call the client makes (login and refresh, search, export tasks,
// downloads, metadata) from a small set of documents, with the failure modes a test asks for:
// refused codes and refreshes, error statuses with HTML pages, failed or endless exports, and
// downloads cut off midway. It records every request.
#include <algorithm>
#include <map>
#include <sstream>
#include <thread>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>

namespace quorvel::feishu::testing {

// Lookups by token stop at the first match, so a second document with the same token shows up in
// searches but its bytes and metadata are never served.
struct CloudDoc {
  std::string token;
  std::string type;  // "doc", "docx", "sheet", "bitable", "file", or one that cannot be fetched
  std::string title;
  std::string modified_time;
  std::string bytes;  // the exported or uploaded file
};

struct SeenRequest {
  std::string method;
  std::string path;
  // Kept percent-encoded as it came, while path is already decoded by Poco::URI.
  std::string query;
  std::string body;
  // The whole header value, scheme included; empty when the request carried none.
  std::string authorization;
};

class PlatformStandIn {
 public:
  // What the stand-in expects and gives; tests change it before or between calls (Locked()).
  struct State {
    std::string app_id = "cli_app";
    std::string app_secret = "app-secret-1";
    std::string valid_code = "good-code";
    // Both lifetimes are only reported to the client. No token expires by time here, so a test
    // that wants a refusal has to change the stored token or set refuse_refresh.
    std::int64_t expires_in = 7200;
    std::int64_t refresh_expires_in = 2592000;
    bool refuse_refresh = false;
    // With {1, 1, 0} the first two polls answer 1 and every later one 0; a list that ends in a
    // nonzero status never finishes successfully. It must hold at least one entry, because the
    // last index is taken as size() - 1.
    std::vector<std::int64_t> job_statuses{0};  // statuses a ticket's polls go through; the last repeats
    std::string job_error_msg = "export failed";
    std::map<std::string, int> fail_status;      // path prefix -> status answered with an HTML page
    std::vector<std::string> cut_downloads;      // tokens whose download is cut off midway
    std::vector<std::string> slow_downloads;     // tokens whose download takes a while
    std::vector<CloudDoc> docs;
    // Kept by the stand-in.
    std::string access_token;
    std::string refresh_token;
    int issued = 0;
    // A ticket is built from the document's token, so a second export of the same document goes on
    // from the earlier count instead of starting at the first status.
    std::map<std::string, std::size_t> polls;  // ticket -> polls so far
    std::vector<SeenRequest> seen;
    // Only downloads named in slow_downloads are counted; for the others both counters stay as
    // they are.
    int downloading = 0;       // downloads being answered now
    int most_downloading = 0;  // the most at once
  };

  // The socket is bound and listening before the server is built, so Port() is known once the
  // constructor returns. Poco takes ownership of the factory and the parameters.
  PlatformStandIn() : server_(new Factory(*this), MakeSocket(), MakeParams()) { server_.start(); }
  ~PlatformStandIn() { server_.stopAll(true); }

  int Port() const { return server_.port(); }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(Port()); }

  // The plain auto return type drops references, so a caller gets a copy that outlives the lock.
  // fn must not call Locked, AddDoc or Seen, since mu_ is not recursive.
  template <typename Fn>
  auto Locked(Fn&& fn) {
    std::lock_guard lock(mu_);
    return fn(state_);
  }
  void AddDoc(CloudDoc doc) {
    Locked([&](State& s) { s.docs.push_back(std::move(doc)); });
  }
  std::vector<SeenRequest> Seen() {
    return Locked([](State& s) { return s.seen; });
  }
  // The requests whose path starts with prefix.
  std::vector<SeenRequest> Seen(const std::string& prefix) {
    std::vector<SeenRequest> out;
    // Seen() hands back a copy, so the filtering runs without holding up the server threads.
    for (auto& r : Seen())
      if (r.path.rfind(prefix, 0) == 0) out.push_back(r);
    return out;
  }

 private:
  // Holds its own copy of the bytes, so it can be sent after the lock is released even if a test
  // changes docs meanwhile.
  struct Answer {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    bool cut = false;  // announce twice the length, send half, close
    bool slow = false;
  };

  static Answer Json(const nlohmann::json& j, int status = 200) { return {status, j.dump(), "application/json", false}; }

  // Login and refresh share the counter: the first login gives at-1 and rt-1, a refresh then gives
  // at-2 and rt-2. Overwriting both makes the older pair useless, so a client that keeps using its
  // old refresh token is refused.
  std::string NewTokens(State& s) {
    ++s.issued;
    s.access_token = "at-" + std::to_string(s.issued);
    s.refresh_token = "rt-" + std::to_string(s.issued);
    return s.access_token;
  }

  nlohmann::json TokenReply(State& s) {
    NewTokens(s);
    return {{"access_token", s.access_token},   {"token_type", "Bearer"},
            {"expires_in", s.expires_in},       {"refresh_token", s.refresh_token},
            {"refresh_expires_in", s.refresh_expires_in}};
  }

  // The pointer leads into s.docs, so it holds only while the lock is held and the vector is
  // unchanged.
  const CloudDoc* Find(State& s, const std::string& token) {
    for (const auto& d : s.docs)
      if (d.token == token) return &d;
    return nullptr;
  }

  Answer FileAnswer(State& s, const std::string& token) {
    const CloudDoc* doc = Find(s, token);
    if (!doc) return Json({{"code", 1061004}, {"msg", "not found"}}, 404);
    Answer a{200, doc->bytes, "application/octet-stream", false};
    // A token may be in both lists; its download is then delayed first and cut afterwards.
    for (const auto& t : s.cut_downloads) a.cut = a.cut || t == token;
    for (const auto& t : s.slow_downloads) a.slow = a.slow || t == token;
    return a;
  }

  // Splitting comes before decoding, so an encoded separator stays inside its value:
  // "code=a%26b&x" gives code "a&b" and x "". A repeated key keeps its last value.
  static std::map<std::string, std::string> Form(const std::string& body) {
    std::map<std::string, std::string> out;
    std::istringstream in(body);
    for (std::string pair; std::getline(in, pair, '&');) {
      const auto eq = pair.find('=');
      std::string key, value;
      Poco::URI::decode(pair.substr(0, eq), key, true);
      if (eq != std::string::npos) Poco::URI::decode(pair.substr(eq + 1), value, true);
      out[key] = value;
    }
    return out;
  }

  static std::string QueryValue(const std::string& query, const std::string& name) {
    // The "/?" in front makes the bare query a URI that Poco can parse. The first match wins, and
    // a missing name looks the same as an empty value.
    for (const auto& [k, v] : Poco::URI("/?" + query).getQueryParameters())
      if (k == name) return v;
    return "";
  }

  Answer Token(State& s, const SeenRequest& r) {
    auto form = Form(r.body);
    // Indexing the map yields "" for a missing field, so an incomplete form falls through to a
    // refusal without separate checks.
    if (form["grant_type"] == "authorization_code") {
      if (form["code"] != s.valid_code || form["client_id"] != s.app_id || form["client_secret"] != s.app_secret)
        return Json({{"error", "invalid_grant"}, {"error_description", "the code is not valid"}}, 400);
      return Json(TokenReply(s));
    }
    if (form["grant_type"] == "refresh_token") {
      // Before the first login the stored refresh token is empty and would equal a missing form
      // field, hence the last condition.
      if (s.refuse_refresh || form["refresh_token"] != s.refresh_token || s.refresh_token.empty())
        return Json({{"error", "invalid_grant"}, {"error_description", "refresh token expired"}}, 400);
      return Json(TokenReply(s));
    }
    return Json({{"error", "unsupported_grant_type"}}, 400);
  }

  Answer Search(State& s, const nlohmann::json& req) {
    const std::string key = req.value("search_key", "");
    const auto types = req.value("docs_types", std::vector<std::string>{});
    std::vector<nlohmann::json> hits;
    for (const auto& d : s.docs) {
      // An empty key is found at position 0 of any title, so it matches every document.
      if (d.title.find(key) == std::string::npos) continue;
      if (!types.empty() && std::find(types.begin(), types.end(), d.type) == types.end()) continue;
      hits.push_back({{"docs_token", d.token}, {"docs_type", d.type}, {"title", d.title}, {"owner_id", "ou_1"}});
    }
    const std::size_t offset = req.value("offset", 0), count = req.value("count", 0);
    nlohmann::json page = nlohmann::json::array();
    // With 5 hits, offset 2 and count 2 send hits 2 and 3, and has_more is 4 < 5, true; offset 4
    // sends the last hit, and 6 < 5 ends the paging. A missing count gives an empty page.
    for (std::size_t i = offset; i < hits.size() && i < offset + count; ++i) page.push_back(hits[i]);
    return Json({{"code", 0},
                 {"msg", "success"},
                 {"data", {{"has_more", offset + count < hits.size()}, {"total", hits.size()}, {"docs_entities", page}}}});
  }

  Answer Metas(State& s, const nlohmann::json& req) {
    nlohmann::json metas = nlohmann::json::array(), failed = nlohmann::json::array();
    for (const auto& want : req.value("request_docs", nlohmann::json::array())) {
      const CloudDoc* d = Find(s, want.value("doc_token", ""));
      // An unknown token goes to failed_list without spoiling the rest: the reply still has code
      // 0.
      if (!d) {
        failed.push_back({{"token", want.value("doc_token", "")}, {"code", "970005"}});
        continue;
      }
      metas.push_back({{"doc_token", d->token}, {"doc_type", d->type}, {"title", d->title}, {"owner_id", "ou_1"},
                       {"create_time", "1600000000"}, {"latest_modify_user", "ou_1"},
                       {"latest_modify_time", d->modified_time}, {"url", "https://cloud.example/" + d->token}});
    }
    return Json({{"code", 0}, {"msg", "success"}, {"data", {{"metas", metas}, {"failed_list", failed}}}});
  }

  // Runs with mu_ held by Serve, so nothing called from here may take the lock again. The order of
  // the checks matters: forced failures, login, access token, then the routes.
  Answer Handle(State& s, const SeenRequest& r) {
    // The map is sorted, so when several prefixes fit, the shortest one wins: "/open-apis/" hides
    // "/open-apis/drive/".
    for (const auto& [prefix, status] : s.fail_status)
      if (r.path.rfind(prefix, 0) == 0) return {status, "<html><body>bad gateway</body></html>", "text/html", false};
    // Answered before the bearer check, since a client logging in has no access token yet.
    if (r.path == "/suite/passport/oauth/token" && r.method == "POST") return Token(s, r);
    if (r.path.rfind("/open-apis/", 0) != 0) return Json({{"code", 404}, {"msg", "no such route"}}, 404);
    // Without the check for an empty token, a bare "Bearer " would pass before any login.
    if (s.access_token.empty() || r.authorization != "Bearer " + s.access_token)
      return Json({{"code", 99991668}, {"msg", "invalid access token"}}, 401);
    // Requests without a body, such as polls, are read as an empty object.
    const auto body = nlohmann::json::parse(r.body.empty() ? "{}" : r.body, nullptr, false);
    const std::string exports = "/open-apis/drive/v1/export_tasks";
    if (r.path == "/open-apis/suite/docs-api/search/object") return Search(s, body);
    if (r.path == "/open-apis/drive/v1/metas/batch_query") return Metas(s, body);
    if (r.path == exports && r.method == "POST") {
      const CloudDoc* d = Find(s, body.value("token", ""));
      // This refusal comes with HTTP status 200, so the client has to look at code to notice it.
      if (!d) return Json({{"code", 1069902}, {"msg", "no permission"}});
      return Json({{"code", 0}, {"msg", "success"}, {"data", {{"ticket", "tk-" + d->token}}}});
    }
    // Has to stand before the poll branch, whose prefix also fits these paths.
    if (r.path.rfind(exports + "/file/", 0) == 0) {
      // The 6 is the length of "/file/". From ".../file/ft-abc/download" this leaves "ft-abc", and
      // the lookup then uses "abc".
      std::string token = r.path.substr(exports.size() + 6);
      token = token.substr(0, token.find('/'));
      return FileAnswer(s, token.rfind("ft-", 0) == 0 ? token.substr(3) : token);
    }
    if (r.path.rfind(exports + "/", 0) == 0) {
      const std::string ticket = r.path.substr(exports.size() + 1);
      // The post-increment gives the number of earlier polls, so the first poll reads entry 0.
      const std::size_t n = s.polls[ticket]++;
      const std::int64_t status = s.job_statuses[std::min(n, s.job_statuses.size() - 1)];
      // The document comes from the query, not from the ticket, so a client that leaves the
      // parameter out gets no usable file token.
      const std::string token = QueryValue(r.query, "token");
      // Status 0 carries a file token, 100 and above an error message, and anything between
      // neither, which means the job is still running.
      nlohmann::json result = {{"file_extension", "docx"}, {"type", "doc"}, {"file_name", token},
                               {"file_token", status == 0 ? "ft-" + token : ""}, {"file_size", 0},
                               {"job_error_msg", status >= 100 ? s.job_error_msg : ""}, {"job_status", status}};
      return Json({{"code", 0}, {"msg", "success"}, {"data", {{"result", result}}}});
    }
    const std::string files = "/open-apis/drive/v1/files/";
    if (r.path.rfind(files, 0) == 0) {
      std::string token = r.path.substr(files.size());
      return FileAnswer(s, token.substr(0, token.find('/')));
    }
    return Json({{"code", 404}, {"msg", "no such route"}}, 404);
  }

  void Serve(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& resp) {
    SeenRequest seen;
    seen.method = req.getMethod();
    const Poco::URI uri(req.getURI());
    seen.path = uri.getPath();
    seen.query = uri.getRawQuery();
    seen.authorization = req.get("Authorization", "");
    Poco::StreamCopier::copyToString(req.stream(), seen.body);
    Answer answer;
    {
      // Recording comes before handling, so refused requests are seen by the tests too.
      std::lock_guard lock(mu_);
      state_.seen.push_back(seen);
      answer = Handle(state_, seen);
    }
    if (answer.slow) {
      // The sleep lies between two short locks. Sleeping under mu_ would make downloads take
      // turns, and most_downloading could never exceed 1.
      Locked([](State& s) { s.most_downloading = std::max(s.most_downloading, ++s.downloading); });
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      Locked([](State& s) { --s.downloading; });
    }
    resp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(answer.status));
    resp.setContentType(answer.content_type);
    if (answer.cut) {
      // The client is promised the whole file and gets half of it before the connection ends.
      resp.setKeepAlive(false);
      resp.setContentLength(static_cast<std::streamsize>(answer.body.size() * 2 + 2));
      std::ostream& out = resp.send();
      // A body of 10 bytes is announced as 22 and 6 are sent. An empty one is announced as 2 and
      // sends the string's closing NUL, so even that arrives short.
      out.write(answer.body.data(), static_cast<std::streamsize>(answer.body.size() / 2 + 1));
      out.flush();
      return;
    }
    resp.setContentLength(static_cast<std::streamsize>(answer.body.size()));
    resp.send() << answer.body;
  }

  struct Handler : Poco::Net::HTTPRequestHandler {
    explicit Handler(PlatformStandIn& o) : owner(o) {}
    void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& resp) override {
      owner.Serve(req, resp);
    }
    PlatformStandIn& owner;
  };
  struct Factory : Poco::Net::HTTPRequestHandlerFactory {
    explicit Factory(PlatformStandIn& o) : owner(o) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
      // Poco deletes the handler once the request is done.
      return new Handler(owner);
    }
    PlatformStandIn& owner;
  };
  static Poco::Net::ServerSocket MakeSocket() {
    Poco::Net::ServerSocket s;
    // Port 0 lets the system pick a free port, so several instances can run side by side.
    s.bind(Poco::Net::SocketAddress("127.0.0.1", 0), true, false);
    s.listen();
    return s;
  }
  static Poco::Net::HTTPServerParams* MakeParams() {
    auto* p = new Poco::Net::HTTPServerParams;
    // Also the upper bound for most_downloading, as each slow download occupies a thread.
    p->setMaxThreads(8);
    p->setMaxQueued(64);
    return p;
  }

  std::mutex mu_;
  State state_;
  // Declared last so that mu_ and state_, which the handlers use, are built before it and
  // destroyed after it.
  Poco::Net::HTTPServer server_;
};

}  // namespace quorvel::feishu::testing
