/*
 * Initialises GStreamer and looks for the webrtcbin factory in one call_once run; callers arriving
 * meanwhile wait for it, and later ones get the same remembered outcome.
 */
#include "server/p2p/rtc/gst_runtime.h"

#include <mutex>

#include <gst/gst.h>

namespace quorvel::p2p::rtc {

Expected<void> EnsureGstreamer() {
  static std::once_flag once;
  static bool available = false;
  std::call_once(once, [] {
    gst_init(nullptr, nullptr);
    GstElementFactory* factory = gst_element_factory_find("webrtcbin");
    available = factory != nullptr;
    if (factory) gst_object_unref(factory);
  });
  if (!available) return Fail("webrtcbin is not available (gstreamer1.0-plugins-bad, gstreamer1.0-nice)");
  return {};
}

}  // namespace quorvel::p2p::rtc
