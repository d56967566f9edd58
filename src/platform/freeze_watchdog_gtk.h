#pragma once
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/freeze_clock.h"

namespace velmora::platform {

// Code that never returns holds the page's one thread, and nothing in the page can stop it. The
// page is pinged every `pingEvery` with a trivial script evaluation; once a ping has gone
// unanswered for `limit` (or the web view has reported the web process unresponsive that long)
// this ends the process and loads the same address again, with or without input from the user.
// The one document loaded after that runs `markerScript` at its start, so the page can tell that
// its previous load was ended here; a page cannot set that mark itself for a load of its choosing.
class FreezeWatchdog {
 public:
  FreezeWatchdog(WebKitWebView* view, WebKitUserContentManager* scripts, std::string allowedOrigin, std::string markerScript,
                 std::chrono::milliseconds limit, std::chrono::milliseconds pingEvery);
  ~FreezeWatchdog();
  FreezeWatchdog(const FreezeWatchdog&) = delete;
  FreezeWatchdog& operator=(const FreezeWatchdog&) = delete;

 private:
  void onTick();
  void sendPing();
  void onResponsiveChanged();
  void onLimitReached();
  void onTerminated(WebKitWebProcessTerminationReason reason);
  void onLoadChanged(WebKitLoadEvent event);
  void dropMarker();

  WebKitWebView* view_;
  WebKitUserContentManager* scripts_;
  std::string allowedOrigin_;
  std::string markerScript_;
  std::chrono::milliseconds limit_;
  FreezeClock clock_;
  GCancellable* pings_;  // cancelled with the watchdog: no answer reaches it after that
  guint ticker_ = 0;
  WebKitUserScript* marker_ = nullptr;  // from the end of a frozen load until the next one has loaded
  bool terminating_ = false;            // ended by us, reload not yet begun
  bool committed_ = false;              // a document has committed: there is a page to ping
  gulong handlers_[4] = {};
};

}  // namespace velmora::platform
