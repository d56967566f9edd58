#pragma once
#include <curl/curl.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "capability.h"

namespace velmora::permissions {

// A URL split into the components that patterns match, canonicalised: scheme and host in lower
// case, host in punycode, the scheme's default port as "", search and hash without "?" and "#".
struct UrlParts {
  std::string protocol, username, password, hostname, port, pathname, search, hash;
};

// Parses with libcurl's URL API, the parser the HTTP client connects with. Refuses (nullopt)
// anything it cannot parse, schemes libcurl does not know (data:, javascript:), and URLs holding
// a back-slash, a space or a control character, whose reading differs between URL parsers.
std::optional<UrlParts> parseUrl(std::string_view url);
// The same for a handle the caller already holds, so the URL checked is the URL connected to.
std::optional<UrlParts> urlPartsOf(CURLU* url);

// "scheme://host[:port]" of a page URL (any scheme, lower case), or nullopt.
std::optional<std::string> originOf(std::string_view url);

struct UnsupportedUrlPattern : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// A URL pattern of the form "<scheme>://<host>[:<port>][/<path>]", matched component by
// component; every component must match whole. Supported: a literal scheme; a host that is
// "*" or a literal name; a literal port or "*"; a path of literal characters and "*" (any run,
// "/" and empty included; "**" means the same). Everything else of the pattern syntax (named
// groups, regular expressions, modifiers, braces, escapes, user info, search or hash parts,
// partial host wildcards) is refused by parse().
//
// Components the pattern leaves out: no path (or "/"), search or hash matches any; user name
// and password must be empty, so URLs carrying credentials never match; no port means the
// default port, except that "*" as host also admits every port (gateways and test servers
// listen on other ports).
class UrlPattern {
 public:
  static UrlPattern parse(std::string_view text);  // throws UnsupportedUrlPattern
  bool matches(const UrlParts& url) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  // protocol, username, password, hostname, port, pathname, search, hash; "*" is a wildcard
  std::array<std::string, 8> parts_;
};

struct UrlScope {
  std::vector<UrlPattern> allow;
  std::vector<UrlPattern> deny;
  static UrlScope compile(const config::ScopeEntries& entries);  // throws UnsupportedUrlPattern
};

// Deny patterns first, then an empty allow list refuses, then any allow pattern admits.
bool urlInScope(const UrlScope& scope, const UrlParts& url);
bool urlInScope(const UrlScope& scope, std::string_view url);  // unparsable URLs are refused

}  // namespace velmora::permissions
