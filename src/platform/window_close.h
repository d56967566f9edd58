#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace velmora::platform {

// Every way the window ends goes the close button's way: the page is asked to finish its
// pending saves and gets up to two seconds for it, then the window goes and the loop ends.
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

 private:
  static constexpr guint kPageFinishMs = 2000;
  void begin();
  void finish();

  GtkWidget* window_;
  WebKitWebView* view_;
  GCancellable* cancel_;
  bool closing_ = false;
  bool closeAllowed_ = false;
  guint timeout_ = 0;
  guint signalSources_[3] = {0, 0, 0};
};

}  // namespace velmora::platform
