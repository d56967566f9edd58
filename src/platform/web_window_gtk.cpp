// GTK3 + WebKitGTK stand-in for the desktop web-view shell: one window, one web view, the
// page served from a custom scheme, and a persistent profile.
#include <algorithm>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstring>
#include <stdexcept>

#include "common/log.h"
#include "platform/file_drop_tracker.h"
#include "platform/freeze_watchdog_gtk.h"
#include "platform/navigation_gtk.h"
#include "platform/scheme_request_gtk.h"
#include "web_window.h"
#include "window_close.h"

namespace velmora::platform {

// The work moves to the heap because it outlives this call, and GLib's destroy callback deletes it
// once the source is removed. It is queued even when called on the main thread, so it does not run
// before the caller returns. G_PRIORITY_DEFAULT puts it ahead of GTK's redraws and ordinary idle
// work.
void postToMainLoop(std::function<void()> work) {
  auto* heap = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        auto* fn = static_cast<std::function<void()>*>(p);
        // The caller is GLib's C code, which an exception must not unwind through.
        try {
          (*fn)();
        } catch (const std::exception& e) {
          log::error("main-loop task failed: %s", e.what());
        }
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

namespace {

// Owns the window and connects WebKit's and GTK's callbacks to the handler, the navigation guard,
// the close and freeze helpers and the file-drop tracker. The callbacks carry a raw `this`, so the
// object has to outlive the loop it runs. Drag state is kept per GdkDragContext and moves through
// motion, leave, drop and data, which may arrive in different orders.
class GtkWebWindow final : public WebWindow {
 public:
  // The order matters: the context and content manager are complete before the view is created
  // from them, and the guards are attached before the entry page starts to load. GTK is
  // initialised before any other GTK or WebKit object is made.
  GtkWebWindow(const WebWindowOptions& o, SchemeHandler handler) : options_(o), handler_(std::move(handler)) {
    g_set_prgname(o.identifier.c_str());
    if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open a display (is DISPLAY set?)");
    g_set_application_name(o.productName.c_str());
    setDefaultIcon();

    // Kept without a trailing slash; the script pattern, the entry address and viewShowsPageOrigin
    // each supply their own.
    origin_ = o.scheme + "://" + o.host;
    // A persistent profile under the user's data and cache folders; storage quotas well
    // above the 1 GiB default because videos live in IndexedDB.
    WebKitWebsiteDataManager* data = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
        WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", o.dataDir.c_str(), "base-cache-directory",
        o.cacheDir.c_str(), "origin-storage-ratio", 0.6, "total-storage-ratio", 0.8, nullptr));
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    // Registered before the first load, since the entry page itself is served through this scheme.
    webkit_web_context_register_uri_scheme(
        context_, o.scheme.c_str(),
        [](WebKitURISchemeRequest* req, gpointer self) { static_cast<GtkWebWindow*>(self)->onSchemeRequest(req); }, this,
        nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    // Marks the scheme as secure, so WebKit does not treat its content as insecure next to https;
    // the next call lets CORS requests address it.
    webkit_security_manager_register_uri_scheme_as_secure(security, o.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, o.scheme.c_str());

    contentManager_ = webkit_user_content_manager_new();
    std::string allow = origin_ + "/*";
    // WebKit reads the list up to the null entry.
    const char* allowList[] = {allow.c_str(), nullptr};
    for (const auto& script : o.userScripts) {
      WebKitUserScript* us = webkit_user_script_new(script.source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowList, nullptr);
      webkit_user_content_manager_add_script(contentManager_, us);
      webkit_user_script_unref(us);
    }

    if (o.allowAutomation) {
      webkit_web_context_set_automation_allowed(context_, TRUE);
      g_signal_connect(context_, "automation-started", G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* s, gpointer self) {
                         static_cast<GtkWebWindow*>(self)->onAutomationStarted(s);
                       }), this);
    }

    // These properties can be set only at construction, so the view is built with g_object_new and
    // cannot receive them later.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                         contentManager_, "is-controlled-by-automation", o.allowAutomation ? TRUE : FALSE,
                                         nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, o.allowAutomation);
    // Ctrl+V on the canvas reads screenshots and text that other programs put on the clipboard;
    // with this WebKit serves those reads without asking.
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    if (o.allowAutomation) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

    const auto& w = *o.window;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), w.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), w.width, w.height);
    GdkGeometry hints{};
    hints.min_width = w.minWidth;
    hints.min_height = w.minHeight;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_widget_set_size_request(GTK_WIDGET(view_), w.minWidth, w.minHeight);
    gtk_window_set_resizable(GTK_WINDOW(window_), w.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window_), w.decorations);
    if (w.center) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);

    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    connectFileDrops();
    // guardNavigation gets the address of a member, not of a local, so the guard's data lives as
    // long as this object.
    navigation_ = {origin_, o.openInBrowser, o.newDocument};
    guardNavigation(view_, &navigation_);

    close_ = std::make_unique<WindowClose>(window_, view_);
    watchdog_ = std::make_unique<FreezeWatchdog>(view_, contentManager_, allow, o.frozenReloadScript, o.freezeLimit, o.freezePingEvery);
    // Clearing window_ keeps the destructor from destroying the widget a second time.
    // gtk_main_quit is called only inside a running loop, because GTK reports an error otherwise.
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<GtkWebWindow*>(self)->window_ = nullptr;
                       if (gtk_main_level() > 0) gtk_main_quit();
                     }), this);

    std::string entry = origin_ + "/";
    webkit_web_view_load_uri(view_, entry.c_str());
    if (w.visible) gtk_widget_show_all(window_);
    if (w.focus) gtk_window_present(GTK_WINDOW(window_));
  }

  // The watchdog and the close helper were built on the view, so they go while it still exists;
  // the window follows, and the references to the content manager and context are released last.
  ~GtkWebWindow() override {
    watchdog_.reset();
    close_.reset();
    if (window_ && gtk_main_level() == 0) gtk_widget_destroy(window_);
    if (contentManager_) g_object_unref(contentManager_);
    if (context_) g_object_unref(context_);
  }

  // The length is passed explicitly, so the script is not measured by its terminator. With no
  // callback, the result is dropped.
  void evaluateScript(const std::string& source) override {
    webkit_web_view_evaluate_javascript(view_, source.c_str(), static_cast<gssize>(source.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  int scaleFactor() const override { return gtk_widget_get_scale_factor(GTK_WIDGET(view_)); }

  bool showsPageDocument() const override { return viewShowsPageOrigin(view_); }

  void requestClose() override { close_->request(); }
  void finishPage(std::function<void()> then) override {
    // Without a close helper there is nothing to wait for, but the caller still gets its
    // continuation, at once.
    if (close_) close_->finishPage(std::move(then));
    else then();
  }

  int runLoop() override {
    // Returns once the window's destroy handler has called gtk_main_quit.
    gtk_main();
    return 0;
  }

 private:
  void setDefaultIcon() {
    if (!options_.icon) return;
    // The pixbuf does not copy the pixels and has no free function, so the icon's data must
    // outlive it, including GTK's use as the default icon. A row is kSize * 4 bytes: four 8-bit
    // channels per pixel.
    GdkPixbuf* pb = gdk_pixbuf_new_from_data(options_.icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                             config::WindowIcon::kSize, config::WindowIcon::kSize,
                                             config::WindowIcon::kSize * 4, nullptr, nullptr);
    gtk_window_set_default_icon(pb);
    g_object_unref(pb);
  }

  bool viewShowsPageOrigin(WebKitWebView* view) const {
    if (view != view_) return false;
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri) return false;
    std::string_view u(uri);
    return u.size() > origin_.size() && u.substr(0, origin_.size()) == origin_ && u[origin_.size()] == '/';
  }

  // The handler may keep its copy of the request and answer later; if every copy is dropped
  // unanswered, the request's destructor fails it. When the handler throws after answering, the
  // 500 below has no effect, because the first answer stands.
  void onSchemeRequest(WebKitURISchemeRequest* req) {
    bool fromPage = viewShowsPageOrigin(webkit_uri_scheme_request_get_web_view(req));
    std::shared_ptr<SchemeRequest> request = makeGtkSchemeRequest(req, fromPage);
    try {
      handler_(request);
    } catch (const std::exception& e) {
      log::error("request handler failed: %s", e.what());
      std::string text = e.what();
      request->respond(500, {{"content-type", "text/plain; charset=utf-8"}}, {text.begin(), text.end()});
    }
  }

  void onAutomationStarted(WebKitAutomationSession* session) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, options_.productName.c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // An automation session asks for a view to drive; it gets the existing one, as the program has
    // a single window.
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                       return static_cast<GtkWebWindow*>(self)->view_;
                     }), this);
  }

  // --- file drops from outside the program ------------------------------------------------
  // Handlers connected to the view run before the web view's own; returning TRUE (or stopping
  // the emission) keeps a taken drag away from the page, so it never sees a page drop event.
  void connectFileDrops() {
    if (!options_.fileDrops) return;
    g_signal_connect(view_, "drag-motion", G_CALLBACK(+[](GtkWidget* w, GdkDragContext* c, gint x, gint y, guint t, gpointer self) -> gboolean {
                       return static_cast<GtkWebWindow*>(self)->onDragMotion(w, c, x, y, t);
                     }), this);
    g_signal_connect(view_, "drag-leave", G_CALLBACK(+[](GtkWidget* w, GdkDragContext* c, guint, gpointer self) {
                       static_cast<GtkWebWindow*>(self)->onDragLeave(w, c);
                     }), this);
    g_signal_connect(view_, "drag-drop", G_CALLBACK(+[](GtkWidget* w, GdkDragContext* c, gint x, gint y, guint t, gpointer self) -> gboolean {
                       return static_cast<GtkWebWindow*>(self)->onDragDrop(w, c, x, y, t);
                     }), this);
    g_signal_connect(view_, "drag-data-received",
                     G_CALLBACK(+[](GtkWidget* w, GdkDragContext* c, gint, gint, GtkSelectionData* d, guint, guint t, gpointer self) {
                       static_cast<GtkWebWindow*>(self)->onDragData(w, c, d, t);
                     }), this);
  }

  static GdkAtom uriListAtom() { return gdk_atom_intern_static_string("text/uri-list"); }

  // Only drags from other programs that offer a uri list; drags inside the page stay the page's.
  static bool offersFilesFromOutside(GdkDragContext* c) {
    // GTK knows the source widget only for drags begun in this process, so null means another
    // program.
    if (gtk_drag_get_source_widget(c) != nullptr) return false;
    for (GList* t = gdk_drag_context_list_targets(c); t; t = t->next)
      if (GDK_POINTER_TO_ATOM(t->data) == uriListAtom()) return true;
    return false;
  }

  // Releases the held context and clears the flags, which makes the next motion start afresh. With
  // no drag held it only resets them.
  void endDrag() {
    if (dragContext_) g_object_unref(dragContext_);
    dragContext_ = nullptr;
    ourDrag_ = false;
    awaitingData_ = false;
  }

  bool isOurs(GdkDragContext* c) const { return ourDrag_ && c == dragContext_; }

  gboolean onDragMotion(GtkWidget* w, GdkDragContext* c, gint x, gint y, guint time) {
    // A different context means a new drag, so leftovers of the last one are cleared first. The
    // context is kept even for a drag we do not want: later motions then skip this block and a
    // declined drag stays declined.
    if (c != dragContext_) {
      endDrag();
      options_.fileDrops->reset();
      // Holding a reference also keeps the address from being reused, so comparing pointers
      // identifies the drag reliably.
      dragContext_ = GDK_DRAG_CONTEXT(g_object_ref(c));
      ourDrag_ = offersFilesFromOutside(c);
    }
    if (!ourDrag_) return FALSE;
    switch (options_.fileDrops->motion(x, y, gtk_widget_get_scale_factor(w))) {
      case FileDropTracker::Action::RequestData:
        // Set before the request goes out, so onDragData recognises the reply as ours whenever it
        // comes.
        awaitingData_ = true;
        gtk_drag_get_data(w, c, uriListAtom(), time);
        [[fallthrough]];
      case FileDropTracker::Action::Accept:
        gdk_drag_status(c, GDK_ACTION_COPY, time);
        return TRUE;
      default:
        ourDrag_ = false;  // declined: from now on the web view has it
        return FALSE;
    }
  }

  void onDragLeave(GtkWidget* w, GdkDragContext* c) {
    if (!isOurs(c)) return;
    // drag-leave has no return value to claim it with, so stopping the emission is the way to keep
    // it from the web view.
    g_signal_stop_emission_by_name(w, "drag-leave");
    if (options_.fileDrops->leave() != FileDropTracker::Action::Accept) return;
    // GTK sends a leave right before every drop, in the same dispatch: hold it until the drop
    // had its chance to cancel it.
    g_idle_add(+[](gpointer self) -> gboolean {
      auto* me = static_cast<GtkWebWindow*>(self);
      me->options_.fileDrops->flushLeave();
      // While data is still due, the context must stay known or onDragData would ignore the reply;
      // that method then ends the drag itself.
      if (me->options_.fileDrops->idle() && !me->awaitingData_) me->endDrag();
      return G_SOURCE_REMOVE;
    }, this);
  }

  gboolean onDragDrop(GtkWidget*, GdkDragContext* c, gint x, gint y, guint time) {
    if (!isOurs(c)) return FALSE;
    // Remembered because a drop that waits for its data is finished in onDragData, which needs the
    // time of the drop.
    dropTime_ = time;
    switch (options_.fileDrops->drop(x, y, gtk_widget_get_scale_factor(GTK_WIDGET(view_)))) {
      case FileDropTracker::Action::Finish:
        gtk_drag_finish(c, TRUE, FALSE, time);
        endDrag();
        return TRUE;
      case FileDropTracker::Action::Wait:
        return TRUE;  // finished when the data arrives
      case FileDropTracker::Action::Pass:
        ourDrag_ = false;
        return FALSE;
      default:
        // The source is told that the drop failed, so it is not left waiting, and TRUE still keeps
        // the drop from the page.
        gtk_drag_finish(c, FALSE, FALSE, time);
        endDrag();
        return TRUE;
    }
  }

  void onDragData(GtkWidget* w, GdkDragContext* c, GtkSelectionData* data, guint) {
    if (!isOurs(c) || !awaitingData_) return;  // the web view's own request
    awaitingData_ = false;
    g_signal_stop_emission_by_name(w, "drag-data-received");
    std::vector<std::string> paths;
    if (gchar** uris = gtk_selection_data_get_uris(data)) {
      for (gchar** u = uris; *u; ++u) {
        if (gchar* file = g_filename_from_uri(*u, nullptr, nullptr)) {  // file:// URIs only
          paths.emplace_back(file);
          g_free(file);
        }
      }
      g_strfreev(uris);
    }
    switch (options_.fileDrops->dataReceived(std::move(paths))) {
      case FileDropTracker::Action::Finish:
        gtk_drag_finish(c, TRUE, FALSE, dropTime_);
        endDrag();
        break;
      case FileDropTracker::Action::Reject:
        gtk_drag_finish(c, FALSE, FALSE, dropTime_);
        endDrag();
        break;
      case FileDropTracker::Action::Pass:
        ourDrag_ = false;
        break;
      default:
        if (options_.fileDrops->idle()) endDrag();  // left before the data came
        break;
    }
  }

  // Referenced while held; null between drags.
  GdkDragContext* dragContext_ = nullptr;
  // True while the file-drop tracker has this drag; false leaves its events to the web view.
  bool ourDrag_ = false;
  // Set between our gtk_drag_get_data and its reply, to tell that reply from one the web view
  // asked for.
  bool awaitingData_ = false;
  guint dropTime_ = 0;

  // A copy, but the window, icon and fileDrops pointers inside still refer to the caller's
  // objects; fileDrops is used for as long as drags arrive.
  WebWindowOptions options_;
  SchemeHandler handler_;
  std::string origin_;
  NavigationGuard navigation_;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* contentManager_ = nullptr;
  // Not an owned reference: the window holds the view as its child, so it goes when the window is
  // destroyed.
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  std::unique_ptr<WindowClose> close_;
  std::unique_ptr<FreezeWatchdog> watchdog_;
};

}  // namespace

std::unique_ptr<WebWindow> createWebWindow(const WebWindowOptions& options, SchemeHandler handler) {
  return std::make_unique<GtkWebWindow>(options, std::move(handler));
}

}  // namespace velmora::platform
