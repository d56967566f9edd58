#pragma once
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace velmora::platform {

// Keeps the main frame of `view` on the page origin. The web view does not say which frame a
// navigation is for: https and about: addresses are refused for every frame before anything is
// requested (https ones go to the browser), and a main-frame document of any other origin is
// refused when its response arrives, before it is shown. A server's login request never opens
// a dialog: the load goes on without credentials. The guard lives as long as the view.
struct NavigationGuard {
  std::string pageOrigin;
  std::function<void(const std::string& url)> openInBrowser;  // https addresses the page navigated to
  std::function<void()> newDocument;                          // the main frame starts or commits a page-origin load
};

void guardNavigation(WebKitWebView* view, NavigationGuard* guard);

}  // namespace velmora::platform
