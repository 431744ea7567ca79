#pragma once
// The "Content-Disposition" value of a download, encoded so that no file name can end the header
// or add one: a quoted ASCII fallback and the exact name as UTF-8 percent-encoding (RFC 6266).
#include <string>
#include <string_view>

namespace quorvel::server::lan::controller {

// attachment; filename="<name, unsafe bytes as _>"; filename*=UTF-8''<name percent-encoded>
std::string AttachmentDisposition(std::string_view file_name);

}  // namespace quorvel::server::lan::controller
