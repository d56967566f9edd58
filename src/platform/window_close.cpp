/*
 * The delete-event, the view's close signal and the Unix signals all lead to begin(), which has
 * askPage() store a continuation in afterPage_ and question the page. The page's answer or the
 * timer, whichever is first, takes the continuation out and runs it. For a close that is finish(),
 * which sets closeAllowed_ and destroys the window; finishPage() puts its caller's function in the
 * same single slot.
 */
#include "window_close.h"

#include <glib-unix.h>

#include <csignal>
#include <utility>

namespace velmora::platform {

WindowClose::WindowClose(GtkWidget* window, WebKitWebView* view) : window_(window), view_(view), cancel_(g_cancellable_new()) {
  // The view goes with the window; neither may be touched after that.
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     auto* me = static_cast<WindowClose*>(self);
                     if (me->closeAllowed_) return FALSE;
                     me->begin();
                     // TRUE stops GTK's default handler, which would destroy the window before the
                     // page has answered.
                     return TRUE;
                   }), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<WindowClose*>(self)->window_ = nullptr;
                   }), this);
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) { static_cast<WindowClose*>(self)->request(); }),
                   this);
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  for (int i = 0; i < 3; ++i) {
    signalSources_[i] = g_unix_signal_add(signals[i], +[](gpointer self) -> gboolean {
      auto* me = static_cast<WindowClose*>(self);
      if (me->closing_) me->finish();  // asked twice: do not make them wait
      else me->request();
      return G_SOURCE_CONTINUE;
    }, this);
  }
}

WindowClose::~WindowClose() {
  for (guint id : signalSources_)
    if (id) g_source_remove(id);
  if (timeout_) g_source_remove(timeout_);
  // A page call still pending then ends as cancelled, and its callback returns before it touches
  // this object.
  g_cancellable_cancel(cancel_);
  g_object_unref(cancel_);
  if (window_) g_signal_handlers_disconnect_by_data(window_, this);
  if (view_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  }
}

void WindowClose::request() {
  if (window_ && !closeAllowed_) begin();
}

void WindowClose::begin() {
  if (closing_ || !view_) return;
  // Set before the afterPage_ test, so that a second signal reaches finish() even while an
  // update's exit holds the slot.
  closing_ = true;
  if (afterPage_) return;  // an update's exit is already waiting for the page, and ends all
  askPage([this] { finish(); });
}

void WindowClose::finishPage(std::function<void()> then) {
  if (!view_ || afterPage_) return then();  // no page, or a close is already asking it
  askPage(std::move(then));
}

void WindowClose::askPage(std::function<void()> then) {
  afterPage_ = std::move(then);
  timeout_ = g_timeout_add(kPageFinishMs, +[](gpointer self) -> gboolean {
    auto* me = static_cast<WindowClose*>(self);
    // The source ends with G_SOURCE_REMOVE below, so its id is cleared first; otherwise finish(),
    // called through `then`, would remove it as well.
    me->timeout_ = 0;
    if (auto then = std::exchange(me->afterPage_, nullptr)) then();
    return G_SOURCE_REMOVE;
  }, this);
  // A page without the hook answers null at once; otherwise await holds the answer back until the
  // hook's promise settles.
  webkit_web_view_call_async_javascript_function(
      view_, "return await (window.__VELMORA_BEFORE_CLOSE__ ? window.__VELMORA_BEFORE_CLOSE__() : null);", -1, nullptr,
      nullptr, nullptr, cancel_,
      [](GObject* view, GAsyncResult* res, gpointer self) {
        GError* err = nullptr;
        if (JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &err)) g_object_unref(v);
        bool cancelled = err && g_error_matches(err, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (err) g_error_free(err);
        if (cancelled) return;
        // Any other error, such as an exception thrown by the hook, counts as an answer, so a
        // close still goes on.
        auto* me = static_cast<WindowClose*>(self);
        if (me->timeout_) g_source_remove(me->timeout_), me->timeout_ = 0;
        if (auto then = std::exchange(me->afterPage_, nullptr)) then();
      },
      this);
}

void WindowClose::finish() {
  if (closeAllowed_) return;
  closeAllowed_ = true;
  if (timeout_) g_source_remove(timeout_), timeout_ = 0;
  if (window_) gtk_widget_destroy(window_);
}

}  // namespace velmora::platform
