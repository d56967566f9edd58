#include "freeze_watchdog_gtk.h"

#include "common/log.h"

namespace velmora::platform {

FreezeWatchdog::FreezeWatchdog(WebKitWebView* view, WebKitUserContentManager* scripts, std::string allowedOrigin,
                               std::string markerScript, std::chrono::milliseconds limit)
    : view_(view), scripts_(scripts), allowedOrigin_(std::move(allowedOrigin)), markerScript_(std::move(markerScript)), limit_(limit) {
  handlers_[0] = g_signal_connect_swapped(view_, "notify::is-web-process-responsive", G_CALLBACK(+[](FreezeWatchdog* self) {
                                            self->onResponsiveChanged();
                                          }), this);
  handlers_[1] = g_signal_connect(view_, "web-process-terminated",
                                  G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
                                    static_cast<FreezeWatchdog*>(self)->onTerminated(reason);
                                  }), this);
  handlers_[2] = g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                                    static_cast<FreezeWatchdog*>(self)->onLoadChanged(event);
                                  }), this);
}

FreezeWatchdog::~FreezeWatchdog() {
  stopTimer();
  for (gulong id : handlers_)
    if (id) g_signal_handler_disconnect(view_, id);
  dropMarker();
}

void FreezeWatchdog::stopTimer() {
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
}

void FreezeWatchdog::dropMarker() {
  if (!marker_) return;
  webkit_user_content_manager_remove_script(scripts_, marker_);
  webkit_user_script_unref(marker_);
  marker_ = nullptr;
}

void FreezeWatchdog::onResponsiveChanged() {
  if (webkit_web_view_get_is_web_process_responsive(view_)) {
    stopTimer();
    return;
  }
  if (timer_ || terminating_) return;
  log::warn("the page stopped answering; it is ended if it does not answer within %lld s",
            static_cast<long long>(limit_.count() / 1000));
  timer_ = g_timeout_add(static_cast<guint>(limit_.count()), +[](gpointer self) -> gboolean {
    auto* me = static_cast<FreezeWatchdog*>(self);
    me->timer_ = 0;
    me->onLimitReached();
    return G_SOURCE_REMOVE;
  }, this);
}

void FreezeWatchdog::onLimitReached() {
  if (webkit_web_view_get_is_web_process_responsive(view_)) return;
  log::warn("the page did not answer for %lld ms: ending its process and loading it again", static_cast<long long>(limit_.count()));
  dropMarker();
  const char* allow[] = {allowedOrigin_.c_str(), nullptr};
  marker_ = webkit_user_script_new(markerScript_.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(scripts_, marker_);
  terminating_ = true;
  webkit_web_view_terminate_web_process(view_);
}

void FreezeWatchdog::onTerminated(WebKitWebProcessTerminationReason reason) {
  if (!terminating_ || reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  terminating_ = false;
  webkit_web_view_reload(view_);
}

void FreezeWatchdog::onLoadChanged(WebKitLoadEvent event) {
  // The marked document has loaded (its start scripts ran at its commit): later loads are plain.
  // One that freezes before this point is marked again when it is ended.
  if (event == WEBKIT_LOAD_FINISHED && !terminating_) dropMarker();
}

}  // namespace velmora::platform
