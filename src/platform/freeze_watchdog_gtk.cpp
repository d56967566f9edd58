#include "freeze_watchdog_gtk.h"

#include <algorithm>

#include "common/log.h"

namespace velmora::platform {
namespace {

auto now() { return std::chrono::steady_clock::now(); }

// The ping runs in a world of its own, so nothing the page defines is touched or consulted.
constexpr const char* kPingWorld = "velmora-watchdog";
// What a page is given to answer a ping when nobody is waiting on it: a first render of thousands
// of nodes on two busy cores has held its thread for more than 10 s.
constexpr std::chrono::milliseconds kQuietLimit{30000};
// What a loading document is given: the test suite's own bound for the first chunk's parse on two
// busy cores.
constexpr std::chrono::milliseconds kLoadingLimit{45000};


}  // namespace

FreezeWatchdog::FreezeWatchdog(WebKitWebView* view, WebKitUserContentManager* scripts, std::string allowedOrigin,
                               std::string markerScript, std::chrono::milliseconds limit, std::chrono::milliseconds pingEvery)
    : view_(view),
      scripts_(scripts),
      allowedOrigin_(std::move(allowedOrigin)),
      markerScript_(std::move(markerScript)),
      limit_(limit),
      clock_(limit, pingEvery, std::max(limit, kQuietLimit), std::max(limit, kLoadingLimit)),
      pings_(g_cancellable_new()) {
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
  // Runs before the default handler shows the dialog; returning FALSE lets it do so.
  handlers_[3] = g_signal_connect(view_, "script-dialog", G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog*, gpointer self) -> gboolean {
                                    static_cast<FreezeWatchdog*>(self)->clock_.dialogShown();
                                    return FALSE;
                                  }), this);
  // Ticks often enough that a ping goes out about every `pingEvery` and a late one is seen soon.
  const auto tick = std::clamp(pingEvery / 2, std::chrono::milliseconds(50), std::chrono::milliseconds(1000));
  ticker_ = g_timeout_add(static_cast<guint>(tick.count()), +[](gpointer self) -> gboolean {
    static_cast<FreezeWatchdog*>(self)->onTick();
    return G_SOURCE_CONTINUE;
  }, this);
}

FreezeWatchdog::~FreezeWatchdog() {
  if (ticker_) g_source_remove(ticker_);
  g_cancellable_cancel(pings_);
  g_object_unref(pings_);
  for (gulong id : handlers_)
    if (id) g_signal_handler_disconnect(view_, id);
  dropMarker();
}

void FreezeWatchdog::dropMarker() {
  if (!marker_) return;
  webkit_user_content_manager_remove_script(scripts_, marker_);
  webkit_user_script_unref(marker_);
  marker_ = nullptr;
}

void FreezeWatchdog::onTick() {
  // Nothing to ask before the first document of ours is there (the view has no page yet).
  if (terminating_ || !committed_) return;
  switch (clock_.tick(now())) {
    case FreezeClock::Action::None:
      return;
    case FreezeClock::Action::Ping:
      sendPing();
      return;
    case FreezeClock::Action::End:
      onLimitReached();
      return;
  }
}

void FreezeWatchdog::sendPing() {
  struct Ping {
    FreezeWatchdog* watchdog;
    std::uint64_t id;
  };
  auto* ping = new Ping{this, clock_.pingSent(now())};
  webkit_web_view_evaluate_javascript(view_, "0", -1, kPingWorld, nullptr, pings_,
                                      +[](GObject* source, GAsyncResult* result, gpointer data) {
                                        auto* p = static_cast<Ping*>(data);
                                        GError* error = nullptr;
                                        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
                                        if (value) g_object_unref(value);
                                        // Cancelled: the watchdog is gone. Any other error is an answer too.
                                        const bool gone = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
                                        if (error) g_error_free(error);
                                        if (!gone) p->watchdog->clock_.answered(p->id, now());
                                        delete p;
                                      },
                                      ping);
}

void FreezeWatchdog::onResponsiveChanged() {
  const bool responsive = webkit_web_view_get_is_web_process_responsive(view_);
  if (!responsive && !terminating_)
    log::warn("the page stopped answering; it is ended if it does not answer within %lld s", static_cast<long long>(limit_.count() / 1000));
  clock_.webKitReports(responsive, now());
}

void FreezeWatchdog::onLimitReached() {
  log::warn("the page did not answer for %lld ms: ending its process and loading it again", static_cast<long long>(clock_.endedAfter().count()));
  dropMarker();
  const char* allow[] = {allowedOrigin_.c_str(), nullptr};
  marker_ = webkit_user_script_new(markerScript_.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(scripts_, marker_);
  terminating_ = true;
  webkit_web_view_terminate_web_process(view_);
}

void FreezeWatchdog::onTerminated(WebKitWebProcessTerminationReason reason) {
  // Whatever ended it, nothing is outstanding with the process that is gone.
  clock_.reset(now());
  if (reason == WEBKIT_WEB_PROCESS_CRASHED) log::warn("the page's process crashed");
  else if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT) log::warn("the page's process was ended for using too much memory");
  if (!terminating_ || reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  terminating_ = false;
  webkit_web_view_reload(view_);
}

void FreezeWatchdog::onLoadChanged(WebKitLoadEvent event) {
  if (event == WEBKIT_LOAD_COMMITTED) committed_ = true;
  if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED) clock_.documentLoading(true, now());
  if (event == WEBKIT_LOAD_FINISHED) clock_.documentLoading(false, now());
  // The marked document has loaded (its start scripts ran at its commit): later loads are plain.
  // One that freezes before this point is marked again when it is ended.
  if (event == WEBKIT_LOAD_FINISHED && !terminating_) dropMarker();
}

}  // namespace velmora::platform
