#pragma once
// GStreamer is initialised once per process (gst_init keeps global state of its own).
#include "util/base/error.h"

namespace quorvel::p2p::rtc {

// Initialises GStreamer on first use; fails when webrtcbin or libnice's ICE agent is missing.
Expected<void> EnsureGstreamer();

}  // namespace quorvel::p2p::rtc
