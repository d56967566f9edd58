#include "platform/navigation_policy.h"

#include <cctype>

namespace velmora::platform {
namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) return false;
  return true;
}

bool isHttps(std::string_view uri) { return startsWithNoCase(uri, "https://"); }

}  // namespace

bool isPageOriginUri(std::string_view uri, std::string_view pageOrigin) {
  if (!startsWithNoCase(uri, pageOrigin)) return false;
  if (uri.size() == pageOrigin.size()) return true;
  char next = uri[pageOrigin.size()];
  return next == '/' || next == '?' || next == '#';
}

Navigation decideNavigation(std::string_view uri, std::string_view pageOrigin, bool formSubmission) {
  if (isPageOriginUri(uri, pageOrigin)) return Navigation::Load;
  // A form never sends what it holds to another origin.
  if (formSubmission) return Navigation::Refuse;
  if (isHttps(uri)) return Navigation::OpenInBrowser;
  // An about: page shows at once, too early to be stopped; a frame is already on a blank page
  // without it. Only a frame's srcdoc document goes through.
  if (startsWithNoCase(uri, "about:")) return startsWithNoCase(uri, "about:srcdoc") ? Navigation::Load : Navigation::Refuse;
  return Navigation::Load;
}

Navigation decideNewWindow(std::string_view uri, std::string_view, bool formSubmission) {
  if (isHttps(uri) && !formSubmission) return Navigation::OpenInBrowser;
  return Navigation::Refuse;
}

}  // namespace velmora::platform
