#include "util/http/server.h"

#include <unistd.h>

#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/ThreadPool.h>

#include "util/http/same_user_filter.h"

namespace quorvel::http {
namespace {

std::unique_ptr<Poco::ThreadPool> MakePool(const std::string& name, const ServerSizes& sizes) {
  if (sizes.thread_idle_seconds)
    return std::make_unique<Poco::ThreadPool>(name, sizes.min_threads, sizes.max_threads, *sizes.thread_idle_seconds);
  return std::make_unique<Poco::ThreadPool>(name, sizes.min_threads, sizes.max_threads);
}

}  // namespace

Server::Server(const std::string& pool_name, Poco::Net::ServerSocket socket,
               Poco::Net::HTTPRequestHandlerFactory::Ptr routes, const ServerSizes& sizes, Clients clients)
    : pool_(MakePool(pool_name, sizes)) {
  auto* params = new Poco::Net::HTTPServerParams;
  params->setMaxThreads(sizes.max_threads);
  params->setMaxQueued(sizes.max_queued);
  if (sizes.thread_idle_seconds) params->setThreadIdleTime(Poco::Timespan(*sizes.thread_idle_seconds, 0));
  if (sizes.request_timeout_seconds) params->setTimeout(Poco::Timespan(*sizes.request_timeout_seconds, 0));
  params->setKeepAlive(true);
  if (sizes.keep_alive_seconds) params->setKeepAliveTimeout(Poco::Timespan(*sizes.keep_alive_seconds, 0));
  server_ = std::make_unique<Poco::Net::HTTPServer>(std::move(routes), *pool_, socket, params);
  if (clients == Clients::kSameUser) server_->setConnectionFilter(new SameUserFilter(::geteuid()));
}

Server::~Server() {
  server_.reset();
  pool_->joinAll();
}

void Server::Start() { server_->start(); }

void Server::StopAll() { server_->stopAll(/*abortCurrent=*/true); }

}  // namespace quorvel::http
