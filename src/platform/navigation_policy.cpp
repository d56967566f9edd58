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
  if (isHttps(uri)) return formSubmission ? Navigation::Refuse : Navigation::OpenInBrowser;
  return Navigation::Load;
}

Navigation decideNewWindow(std::string_view uri, std::string_view, bool formSubmission) {
  if (isHttps(uri) && !formSubmission) return Navigation::OpenInBrowser;
  return Navigation::Refuse;
}

}  // namespace velmora::platform
