#include "platform/navigation_gtk.h"

#include "common/log.h"
#include "platform/navigation_policy.h"

namespace velmora::platform {
namespace {

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer p) {
  auto* guard = static_cast<NavigationGuard*>(p);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uriText = request ? webkit_uri_request_get_uri(request) : nullptr;
  std::string uri = uriText ? uriText : "";
  const char* method = request ? webkit_uri_request_get_http_method(request) : nullptr;
  WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
  bool form = kind == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED || kind == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED ||
              (method && g_ascii_strcasecmp(method, "GET") != 0);
  Navigation verdict = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                           ? decideNewWindow(uri, guard->pageOrigin, form)
                           : decideNavigation(uri, guard->pageOrigin, form);
  switch (verdict) {
    case Navigation::Load:
      webkit_policy_decision_use(decision);
      break;
    case Navigation::OpenInBrowser:
      webkit_policy_decision_ignore(decision);
      if (guard->openInBrowser) guard->openInBrowser(uri);
      break;
    case Navigation::Refuse:
      log::warn("refused a navigation away from the page");
      webkit_policy_decision_ignore(decision);
      break;
  }
  return TRUE;
}

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer p) {
  auto* guard = static_cast<NavigationGuard*>(p);
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_REDIRECTED && event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri && isPageOriginUri(uri, guard->pageOrigin)) {
    if (event != WEBKIT_LOAD_REDIRECTED && guard->newDocument) guard->newDocument();
    return;
  }
  // A main-frame load of another origin: stopped before it commits, so the page stays; one
  // that committed all the same is left for the page it came from.
  log::warn("stopped the window leaving the page");
  if (event != WEBKIT_LOAD_COMMITTED) {
    webkit_web_view_stop_loading(view);
  } else if (webkit_web_view_can_go_back(view)) {
    webkit_web_view_go_back(view);
  } else {
    webkit_web_view_load_uri(view, (guard->pageOrigin + "/").c_str());
  }
}

}  // namespace

void guardNavigation(WebKitWebView* view, NavigationGuard* guard) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), guard);
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), guard);
}

}  // namespace velmora::platform
