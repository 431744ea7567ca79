#pragma once
// libcurl's global state is one per process by libcurl's own contract, so its set-up is too:
// every client of ours calls CurlGlobalInitOnce before its first easy handle.
namespace quorvel::curl {

void CurlGlobalInitOnce();

}  // namespace quorvel::curl
