/*
 * Maps a method and path to a handler through one fixed table, searched from top to bottom. The
 * server calls it for each admitted request and answers 404 itself when nothing fits.
 */
#include "server/lan/lan_routes.h"

#include "server/lan/controller/handlers.h"

namespace quorvel::server::lan {
namespace {

struct LanRoute {
  std::string_view method;
  std::string_view path;
  controller::Handler handler;
};

constexpr LanRoute kRoutes[] = {
    {"POST", "/remote/document", controller::RemoteDocument},
    {"POST", "/remote/search", controller::RemoteSearch},
    {"POST", "/remote/download", controller::RemoteDownLoad},
    {"POST", "/remote/ping", controller::RemotePing},
    {"GET", "/remote/preview_image", controller::RemotePreviewImage},
    {"POST", "/remote/upload", controller::RemoteUpload},
};

}  // namespace

controller::Handler FindLanRoute(std::string_view method, std::string_view path) {
  // Both texts must match exactly: GET on "/remote/search" or POST on "/remote/ping/" gives null.
  for (const LanRoute& route : kRoutes)
    if (route.method == method && route.path == path) return route.handler;
  return nullptr;
}

}  // namespace quorvel::server::lan
