#include "platform/navigation_gtk.h"

#include "common/log.h"
#include "platform/navigation_policy.h"

namespace velmora::platform {
namespace {

// The main frame's own document arrives: one of another origin is never shown.
gboolean onResponsePolicy(WebKitResponsePolicyDecision* decision, const NavigationGuard& guard) {
  if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) return FALSE;
  WebKitURIRequest* request = webkit_response_policy_decision_get_request(decision);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri && isPageOriginUri(uri, guard.pageOrigin)) return FALSE;
  log::warn("refused a page of another origin in the window");
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return TRUE;
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer p) {
  auto* guard = static_cast<NavigationGuard*>(p);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return onResponsePolicy(WEBKIT_RESPONSE_POLICY_DECISION(decision), *guard);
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

// window.open: never a second window; an https address goes to the browser.
GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer p) {
  auto* guard = static_cast<NavigationGuard*>(p);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
  bool form = kind == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED || kind == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
  if (uri && decideNewWindow(uri, guard->pageOrigin, form) == Navigation::OpenInBrowser && guard->openInBrowser) {
    guard->openInBrowser(uri);
  } else {
    log::warn("refused a new window");
  }
  return nullptr;
}

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer p) {
  auto* guard = static_cast<NavigationGuard*>(p);
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_COMMITTED) return;
  // The view's address changes at commit: at the start it still names the document that goes.
  const char* uri = webkit_web_view_get_uri(view);
  if (event == WEBKIT_LOAD_STARTED || (uri && isPageOriginUri(uri, guard->pageOrigin))) {
    if (guard->newDocument) guard->newDocument();
    return;
  }
  // A document of another origin committed all the same: back to the page it came from.
  log::warn("the window left the page; going back");
  if (guard->newDocument) guard->newDocument();
  if (webkit_web_view_can_go_back(view)) {
    webkit_web_view_go_back(view);
  } else {
    webkit_web_view_load_uri(view, (guard->pageOrigin + "/").c_str());
  }
}

// A server's login request reaches the page as its status: the page's clients set credentials
// themselves and map a 401 to their own text. The web view's dialog would ask the user for a
// password on behalf of any server a frame names, and hold the load until answered.
gboolean onAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer) {
  log::info("refused a login request; the load goes on without credentials");
  webkit_authentication_request_authenticate(request, nullptr);
  return TRUE;
}

}  // namespace

void guardNavigation(WebKitWebView* view, NavigationGuard* guard) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), guard);
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), guard);
  g_signal_connect(view, "create", G_CALLBACK(onCreate), guard);
  g_signal_connect(view, "authenticate", G_CALLBACK(onAuthenticate), nullptr);
}

}  // namespace velmora::platform
