#pragma once
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace velmora::platform {

// Keeps the main frame of `view` on the page origin: foreign navigations are refused before any
// request goes out where the web view says enough, and otherwise stopped when the main frame's
// load starts, before anything of them is shown. Lives as long as the view.
struct NavigationGuard {
  std::string pageOrigin;
  std::function<void(const std::string& url)> openInBrowser;  // https addresses the page navigated to
  std::function<void()> newDocument;                          // the main frame starts or commits a page-origin load
};

void guardNavigation(WebKitWebView* view, NavigationGuard* guard);

}  // namespace velmora::platform
