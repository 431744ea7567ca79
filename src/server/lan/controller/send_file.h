#pragma once
// Sends a file the way HTTP file serving does: the whole file with 200, the asked byte range
// with 206 (416 when it lies beyond the end), "Last-Modified" with 304 for an unchanged file
// asked with "If-Modified-Since". Headers set on the response before go along.
#include <sys/stat.h>

#include "server/lan/controller/lan_request.h"

namespace quorvel::server::lan::controller {

// fd is open for reading and st is its status; the caller closes it. Gives the status sent.
int SendFile(LanRequest& r, int fd, const struct stat& st);

}  // namespace quorvel::server::lan::controller
