#pragma once
#include <webkit2/webkit2.h>

#include <chrono>
#include <string>

namespace velmora::platform {

// Code that never returns holds the page's one thread, and nothing in the page can stop it. Once
// the web view has reported its web process unresponsive for `limit`, this ends the process and
// loads the same address again. The one document loaded after that runs `markerScript` at its
// start, so the page can tell that its previous load was ended here; a page cannot set that mark
// itself for a load of its choosing.
class FreezeWatchdog {
 public:
  FreezeWatchdog(WebKitWebView* view, WebKitUserContentManager* scripts, std::string allowedOrigin, std::string markerScript,
                 std::chrono::milliseconds limit);
  ~FreezeWatchdog();
  FreezeWatchdog(const FreezeWatchdog&) = delete;
  FreezeWatchdog& operator=(const FreezeWatchdog&) = delete;

 private:
  void onResponsiveChanged();
  void onLimitReached();
  void onTerminated(WebKitWebProcessTerminationReason reason);
  void onLoadChanged(WebKitLoadEvent event);
  void stopTimer();
  void dropMarker();

  WebKitWebView* view_;
  WebKitUserContentManager* scripts_;
  std::string allowedOrigin_;
  std::string markerScript_;
  std::chrono::milliseconds limit_;
  guint timer_ = 0;
  WebKitUserScript* marker_ = nullptr;  // from the end of a frozen load until the next one has loaded
  bool terminating_ = false;            // ended by us, reload not yet begun
  gulong handlers_[3] = {};
};

}  // namespace velmora::platform
