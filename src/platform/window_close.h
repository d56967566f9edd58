#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

namespace velmora::platform {

// Every way the window ends goes the close button's way: the page is asked to finish its
// pending saves and gets up to ten seconds for it, then the window goes and the loop ends.
// Covers the close button, the web view's own close request (window.close(), the driver),
// and SIGTERM, SIGINT and SIGHUP (logout, shutdown, Ctrl+C). A second signal while the page
// is finishing ends the window at once.
class WindowClose {
 public:
  WindowClose(GtkWidget* window, WebKitWebView* view);
  ~WindowClose();
  WindowClose(const WindowClose&) = delete;
  WindowClose& operator=(const WindowClose&) = delete;

  // As the close button does.
  void request();
  // Asks the page to finish its pending saves, as a close does, without closing; `then` runs once,
  // when the page is done or after the same ten seconds at most. Used before an update's exit.
  void finishPage(std::function<void()> then);

 private:
  // A healthy page answers in milliseconds; a page slowed by a busy machine still gets to store
  // what was typed last before the process ends (an update's exit or a close).
  static constexpr guint kPageFinishMs = 10000;
  void begin();
  void finish();
  void askPage(std::function<void()> then);

  GtkWidget* window_;
  WebKitWebView* view_;
  GCancellable* cancel_;
  bool closing_ = false;
  bool closeAllowed_ = false;
  guint timeout_ = 0;
  std::function<void()> afterPage_;
  guint signalSources_[3] = {0, 0, 0};
};

}  // namespace velmora::platform
