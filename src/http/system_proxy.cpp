/*
 * Reads proxy settings from two sources, the process environment and the desktop's GIO resolver. A
 * variable set to an empty string counts as unset.
 */
#include "http/system_proxy.h"

#include <gio/gio.h>

#include "platform/environment.h"

#include <string_view>

namespace velmora::http {

std::string envValue(const char* name) { return platform::environmentValue(name).value_or(""); }

bool anyProxyVariable() {
  for (const char* n : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"})
    if (!envValue(n).empty()) return true;
  return false;
}

std::string systemProxyFor(const std::string& url) {
  GProxyResolver* resolver = g_proxy_resolver_get_default();
  if (!resolver) return {};
  GError* err = nullptr;
  gchar** proxies = g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, &err);
  std::string chosen;
  if (proxies) {
    for (gchar** p = proxies; *p; ++p) {
      std::string_view v(*p);
      // Entries come in order of preference, so "direct" ends the search with an empty result,
      // even if a proxy follows.
      if (v.rfind("direct://", 0) == 0) break;
      if (v.rfind("http://", 0) == 0 || v.rfind("https://", 0) == 0 || v.rfind("socks", 0) == 0) {
        chosen = *p;
        break;
      }
    }
    // The chosen entry was copied into a std::string, so the list can go.
    g_strfreev(proxies);
  }
  if (err) g_error_free(err);
  return chosen;
}

}  // namespace velmora::http
