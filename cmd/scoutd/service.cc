/*
 * Builds the search service over its opened stores and carries it from start to end: indexing
 * tasks, remote access, the local API, then an orderly stop. The constructor wires the parts
 * together by reference and by callbacks into this object, so a Service stays where it was built.
 * Serve blocks its caller until Stop is called from another thread; Stop only asks, while
 * JoinTasks waits. One mutex covers the server, the task list and the two flags that settle races
 * between starting and stopping.
 */
#include "service.h"

#include "p2p_plug_in.h"
#include "server/p2p/handler/handlers.h"
#include "service/config/keys.h"
#include "service/search_numbers.h"
#include "global/permit/stored.h"
#include "global/remoteaccess/stored.h"
#include "search/fileindex/common/start.h"
#include "server/lan/lan_sharing.h"
#include "server/lan/lan_switch.h"
#include "server/local/controller/feishu.h"
#include "server/local/init_local_http.h"
#include "service/preview/image_preview.h"
#include "sys/admin_hand_off.h"

namespace quorvel::scoutd {

Expected<std::unique_ptr<Service>> Service::Open(const std::string& app_data_path, const std::string& bin_folder,
                                                 std::string remote_port) {
  // The stores are opened before anything is built, so a failure here returns an error and the
  // constructor can rely on having them. The constructor is private, hence the plain new.
  auto stores = datastore::InitDs(app_data_path, bin_folder);
  if (!stores) return tl::unexpected(stores.error());
  return std::unique_ptr<Service>(new Service(std::move(*stores), bin_folder, std::move(remote_port)));
}

// Members are initialised in the order of their declaration, not of this list. The lambdas capture
// this and may name parts that are built later or are still being built, such as p2p_ in its own
// handler, so none of them may be called before construction is done.
Service::Service(std::unique_ptr<datastore::Stores> stores, const std::string& bin_folder, std::string remote_port)
    : stores_(std::move(stores)),
      config_(stores_->ConfigStore()),
      setup_(config_),
      ocr_flags_(bin_folder),
      extractors_(extract::remote::Services::Options{.program_folder = bin_folder}),
      content_(fileindex::IndexFileContent::Deps{
          .indexer = {*stores_, in_flight_, RealClock()},
          .extract = [this](const std::string& path) { return extractors_.Extract(path); },
          .retry_failed = [this] { return setup_.GetSetup().IndexErrorFile; },
          .queues = queues_}),
      index_(fileindex::CommonIndex::Deps{.indexer = {*stores_, in_flight_, RealClock()},
                                          .config = config_,
                                          .setup = setup_,
                                          .queues = queues_,
                                          .start = start_}),
      single_({*stores_, setup_}),
      increment_({.stores = *stores_,
                  .config = config_,
                  .setup = setup_,
                  .single = single_,
                  .first_run = queues_.first_run,
                  .wake_content = [this] { content_.NeedIndex(1); },
                  .watchbox = bin_folder + "/watchbox",
                  .clock = RealClock()}),
      config_sync_({*stores_, in_flight_, RealClock()}),
      index_clean_({*stores_, in_flight_, RealClock()}),
      schedule_({setup_, index_, queues_.first_run, RealClock()}),
      timer_({setup_, index_, queues_.first_run, RealClock()}),
      feishu_(config_, RealClock()),
      p2p_({config_, setup_,
             [this](const bean::RtcMessage& req, const std::string& machine, p2p::abstract::RtcResponseWriter& w) {
               // The handler's dependencies are put together for each request, so a changed result
               // limit or preview option applies from the next request on.
               p2p::handler::HandleRequest({*stores_, setup_, p2p_.Info(),
                                            service::MaxCountOf(config_.GetConfig(config::kSearchMaxCount,
                                                                                  config::kSearchMaxCountDefault)),
                                            service::preview::PreviewOptionsOf(config_)},
                                           req, machine, w);
             }}),
      api_deps_{*stores_, config_, setup_, index_, start_, hashing_, {}, ocr_flags_,
                [this](const std::string& path) { return extractors_.Ocr().Extract(path); }, {}, &feishu_,
                &api_port_},
      remote_port_(std::move(remote_port)),
      remote_access_({.remote_port = remote_port_, .ping = {}}),
      // Other machines' previews use the local API's thumbnails; uploads are indexed by name at once.
      lan_deps_{*stores_, config_, setup_, permits_,
                [this](const std::string& bytes) {
                  return service::preview::MakeThumbnail(bytes, service::preview::PreviewOptionsOf(config_));
                },
                [this](const std::string& path) { single_.IndexFile(path); }},
      lan_({.handlers = lan_deps_,
            .permits = permits_,
            .ips = permit_ips_,
            .in_flight = in_flight_,
            .config = config_,
            .remote_port = remote_port_,
            .host = "0.0.0.0",
            .local_ips = {},
            .clock = RealClock()}) {
  // These are set here and not in the initialiser list because they refer to members declared
  // after api_deps_, such as lan_ and permits_.
  api_deps_.sharing.lan = std::make_shared<server::lan::LiveLanSharing>(
      server::lan::LiveLanSharing::Deps{remote_access_, permits_, permit_ips_, lan_});
  api_deps_.sharing.cloud = std::make_shared<server::local::controller::FeishuCloudSettings>(feishu_.Login());
  // One plug-in object serves both interfaces, so the setup routes and the "/p2p/..." routes act
  // on the same P2pService.
  auto p2p = std::make_shared<P2pPlugIn>(p2p_, remote_port_, RealClock());
  api_deps_.sharing.p2p = p2p;
  api_deps_.p2p = p2p;
  api_deps_.remote = {.permits = &permits_,
                      .ips = &permit_ips_,
                      .machines = &remote_access_,
                      .server = std::make_shared<server::lan::LiveLanSwitch>(lan_),
                      .remote_port = remote_port_,
                      .hand_off = [handoff = sys::HandOffOfThisProgram(remote_port_)] {
                        sys::CheckRequiredPermissionByAdminCmd(handoff);
                      }};
}

// The tasks are joined before any member is destroyed, since they use the indexers and stores by
// reference. After an earlier Stop and JoinTasks this finds no tasks left and returns quickly.
Service::~Service() {
  Stop();
  JoinTasks();
}

void Service::StartTasks() {
  std::lock_guard lock(mu_);
  // A Stop that came first wins: its request would have reached no task, so none may start after
  // it.
  if (tasks_started_ || stopped_) return;
  tasks_started_ = true;
  tasks_ = fileindex::common::Start({index_, content_, config_sync_, index_clean_, schedule_, timer_,
                                     [this](std::stop_token stop) { increment_.Start(std::move(stop)); }});
}

void Service::StartRemoteAccess() {
  // Both lists are loaded before the LAN server starts, because that server decides with the same
  // objects.
  remoteaccess::InitRemoteAccess(remote_access_, config_);
  permit::InitRemoteAccessIpControl(permit_ips_, config_);
  lan_.InitRemoteHttp();
}

Expected<void> Service::Serve(const std::string& app_port_file, const std::string& port) {
  // Binding happens without the lock, so a Stop from another thread is not held up by it.
  auto server = server::local::InitLocalHttp(api_deps_, app_port_file, port);
  if (!server) return tl::unexpected(server.error());
  // The plain pointer lets serving go on without mu_, which Stop needs in order to reach the
  // server. server_ keeps the ownership and is not replaced while serving.
  server::local::LocalServer* serving;
  {
    std::lock_guard lock(mu_);
    server_ = std::move(*server);
    serving = server_.get();
    if (stopped_) serving->Stop();  // stopped while binding: end at once
  }
  server::local::ServeUntilStopped(*serving);
  return {};
}

void Service::Stop() {
  std::lock_guard lock(mu_);
  // The flag is set under the same lock that Serve takes to publish its server. Whichever comes
  // second sees the other's change, so a stop during start-up is not lost.
  stopped_ = true;
  if (server_) server_->Stop();
  for (std::jthread& task : tasks_) task.request_stop();
}

void Service::KillHelpers() {
  extractors_.StopAll();
  increment_.Monitor().Shutdown();
}

void Service::JoinTasks() {
  // The threads are moved out under the lock and joined outside it, so Stop can still take mu_
  // during a long wait. A second call finds an empty list.
  std::vector<std::jthread> tasks;
  {
    std::lock_guard lock(mu_);
    tasks = std::move(tasks_);
    tasks_.clear();
  }
  tasks.clear();  // each asks its task to stop and waits for it
}

}  // namespace quorvel::scoutd
