#pragma once
#include <string_view>

namespace velmora::platform {

// What the window does with a navigation the web view asks about.
enum class Navigation { Load, Refuse, OpenInBrowser };

// True for the page origin itself and every address on it ("velmora://localhost/…").
bool isPageOriginUri(std::string_view uri, std::string_view pageOrigin);

// A navigation of some frame (the web view does not say which): the page origin loads; a form
// sent anywhere else is refused; an https address goes to the system browser; about: pages other than a
// frame's srcdoc are refused; any other address may load in a frame, the main frame being held
// to the page origin when its load starts.
Navigation decideNavigation(std::string_view uri, std::string_view pageOrigin, bool formSubmission);

// A request for a new window: never a window of our own; https goes to the system browser.
Navigation decideNewWindow(std::string_view uri, std::string_view pageOrigin, bool formSubmission);

}  // namespace velmora::platform
