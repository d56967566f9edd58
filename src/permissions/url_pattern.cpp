/*
 * Splits URLs and URL patterns into the same eight components and compares them one by one with a
 * '*' matcher. The matcher compares bytes, so both sides have to be canonicalised alike:
 * lower-case scheme and host, and the default port as "". Patterns are compiled first, and
 * unsupported syntax throws there. A URL then goes through libcurl into UrlParts and is tested
 * against the deny patterns before the allow patterns. A URL that cannot be read gives nullopt and
 * so falls outside every scope.
 */
#include "permissions/url_pattern.h"

#include <cctype>
#include <memory>

namespace velmora::permissions {
namespace {

using CurlUrl = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// Changes ASCII letters only, so the result does not depend on the process locale and UTF-8 bytes
// pass unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
std::string lowered(std::string s) {
  for (char& c : s) c = lower(c);
  return s;
}
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Expects a lower-case scheme. An unlisted scheme gives "", so a port written for it is kept.
std::string_view defaultPort(std::string_view scheme) {
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "ftp") return "21";
  return {};
}

// Reads one part; a part the URL does not have is "", any other error fails the whole read.
bool getPart(CURLU* url, CURLUPart what, unsigned flags, std::string& out) {
  // libcurl allocates the value, so it is copied and then released with curl_free.
  char* value = nullptr;
  CURLUcode rc = curl_url_get(url, what, &value, flags);
  if (rc == CURLUE_OK) {
    out = value;
    curl_free(value);
    return true;
  }
  out.clear();
  // A missing scheme or host is not in this list, so it fails the read.
  return rc == CURLUE_NO_USER || rc == CURLUE_NO_PASSWORD || rc == CURLUE_NO_PORT || rc == CURLUE_NO_QUERY ||
         rc == CURLUE_NO_FRAGMENT;
}

bool hasAmbiguousCharacters(std::string_view url) {
  // The loop variable is unsigned so that UTF-8 bytes from 0x80 up do not turn negative and pass
  // for control characters; international host names depend on this.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f || c == '\\') return true;
  return false;
}

// Whole-text match where '*' in the pattern matches any run of characters.
bool wildcardMatch(std::string_view pattern, std::string_view text) {
  // star is the position of the last '*' seen and mark is where the text after its run begins.
  // Going back to the last star is enough, so no recursion is needed.
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Anything left is literal text the URL lacks. Trailing stars were skipped because they match an
  // empty run, which lets "*" match "".
  return p == pattern.size();
}

// Never returns, and parse() relies on that: the code after each call assumes the check held.
[[noreturn]] void unsupported(std::string_view pattern, std::string_view why) {
  throw UnsupportedUrlPattern("unsupported URL pattern \"" + std::string(pattern) + "\": " + std::string(why));
}

// '*' is absent because parse() handles it first. '%' is accepted here, but parse() also checks
// the two hex digits after it.
bool isPathLiteral(char c) {
  if (isAlpha(c) || isDigit(c)) return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case '/': case '!': case '$': case '&': case '\'':
    case ',': case ';': case '=': case '@': case '%':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<UrlParts> urlPartsOf(CURLU* url) {
  UrlParts u;
  std::string host;
  // No decoding flag is passed for the path, so patterns are compared with its percent-encoded
  // text. The read stops at the first part that fails, including a host that cannot be converted
  // to punycode.
  if (!getPart(url, CURLUPART_SCHEME, 0, u.protocol) || !getPart(url, CURLUPART_USER, 0, u.username) ||
      !getPart(url, CURLUPART_PASSWORD, 0, u.password) || !getPart(url, CURLUPART_HOST, CURLU_PUNYCODE, host) ||
      !getPart(url, CURLUPART_PORT, CURLU_NO_DEFAULT_PORT, u.port) || !getPart(url, CURLUPART_PATH, 0, u.pathname) ||
      !getPart(url, CURLUPART_QUERY, 0, u.search) || !getPart(url, CURLUPART_FRAGMENT, 0, u.hash))
    return std::nullopt;
  // A "*" host pattern would match an empty host, so such a URL is refused here.
  if (host.empty()) return std::nullopt;
  // The scheme is lowered before the port check because defaultPort() knows lower-case names only.
  u.protocol = lowered(std::move(u.protocol));
  u.hostname = lowered(std::move(host));
  if (u.port == defaultPort(u.protocol)) u.port.clear();
  return u;
}

std::optional<UrlParts> parseUrl(std::string_view text) {
  if (text.empty() || hasAmbiguousCharacters(text)) return std::nullopt;
  CurlUrl url(curl_url(), &curl_url_cleanup);
  if (!url) return std::nullopt;
  // A string_view need not end in a null, which libcurl requires. A null inside the text was
  // already refused as a control character, so the copy cannot be cut short.
  std::string copy(text);
  // With no flags, text without a scheme fails and dot segments are resolved, so "/a/../b" is
  // matched as "/b".
  if (curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), 0) != CURLUE_OK) return std::nullopt;
  return urlPartsOf(url.get());
}

std::optional<std::string> originOf(std::string_view text) {
  if (text.empty() || hasAmbiguousCharacters(text)) return std::nullopt;
  CurlUrl url(curl_url(), &curl_url_cleanup);
  if (!url) return std::nullopt;
  std::string copy(text);
  // This flag admits schemes that libcurl has no support for, which parseUrl() refuses.
  if (curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
  std::string scheme, host, port;
  if (!getPart(url.get(), CURLUPART_SCHEME, 0, scheme) || !getPart(url.get(), CURLUPART_HOST, 0, host) ||
      !getPart(url.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT, port) || host.empty())
    return std::nullopt;
  scheme = lowered(std::move(scheme));
  std::string origin = scheme + "://" + lowered(std::move(host));
  if (!port.empty() && port != defaultPort(scheme)) origin += ":" + port;
  return origin;
}

UrlPattern UrlPattern::parse(std::string_view text) {
  UrlPattern p;
  p.text_ = std::string(text);
  // These names bind by reference to the elements of parts_ in order; matches() must list the
  // URL's parts in the same order.
  auto& [protocol, username, password, hostname, port, pathname, search, hash] = p.parts_;

  auto sep = text.find("://");
  if (sep == std::string_view::npos) unsupported(text, "expected <scheme>://");
  std::string_view scheme = text.substr(0, sep);
  if (scheme.empty() || !isAlpha(scheme[0])) unsupported(text, "the scheme must be a literal name");
  for (char c : scheme)
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') unsupported(text, "the scheme must be a literal name");
  protocol = lowered(std::string(scheme));

  std::string_view rest = text.substr(sep + 3);
  if (rest.find_first_of("?#") != std::string_view::npos) unsupported(text, "search and hash parts are not supported");
  auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);

  if (authority.find('@') != std::string_view::npos) unsupported(text, "user info is not supported");
  // Cutting at the first colon leaves "[" as the host of "[::1]", so IPv6 literals are refused
  // below.
  auto colon = authority.find(':');
  std::string_view host = authority.substr(0, colon);
  if (host.empty()) unsupported(text, "a host is required");
  if (host != "*") {
    for (char c : host)
      if (!isAlpha(c) && !isDigit(c) && c != '-' && c != '.')
        unsupported(text, "the host must be \"*\" or a literal name");
  }
  hostname = lowered(std::string(host));

  if (colon != std::string_view::npos) {
    std::string_view portText = authority.substr(colon + 1);
    // The limit of five digits keeps std::stoul from overflowing; 99999 passes here and fails the
    // 65535 test.
    bool digits = !portText.empty() && portText.size() <= 5;
    for (char c : portText) digits = digits && isDigit(c);
    if (portText == "*") {
      port = "*";
    } else if (digits && std::stoul(std::string(portText)) <= 65535) {
      // Going through a number drops leading zeros, so "08443" is stored as "8443", the form in
      // which libcurl reports it.
      port = std::to_string(std::stoul(std::string(portText)));
      if (port == defaultPort(protocol)) port.clear();
    } else {
      unsupported(text, "the port must be a number or \"*\"");
    }
  } else {
    port = hostname == "*" ? "*" : "";
  }

  if (path.empty() || path == "/") {
    pathname = "*";
  } else {
    for (size_t i = 0; i < path.size(); ++i) {
      char c = path[i];
      if (c == '*') continue;
      if (!isPathLiteral(c)) unsupported(text, "only literal characters and \"*\" are supported in the path");
      // The length test comes first so that the two digits are read within the path: "/%4" is
      // refused before its missing digit is looked at.
      if (c == '%' && (i + 2 >= path.size() || !std::isxdigit(static_cast<unsigned char>(path[i + 1])) ||
                       !std::isxdigit(static_cast<unsigned char>(path[i + 2]))))
        unsupported(text, "a bad percent escape in the path");
    }
    pathname = std::string(path);
  }
  // An empty pattern matches only empty text.
  username.clear();
  password.clear();
  search = "*";
  hash = "*";
  return p;
}

bool UrlPattern::matches(const UrlParts& u) const {
  // The order mirrors parts_. The pointers avoid copying the strings and are used only during this
  // call.
  const std::array<const std::string*, 8> values{&u.protocol, &u.username, &u.password, &u.hostname,
                                                 &u.port,     &u.pathname, &u.search,   &u.hash};
  for (size_t i = 0; i < parts_.size(); ++i)
    if (!wildcardMatch(parts_[i], *values[i])) return false;
  return true;
}

UrlScope UrlScope::compile(const config::ScopeEntries& entries) {
  UrlScope scope;
  // A bad entry throws out of compile(), so a partly filled scope is never returned.
  for (const auto& text : entries.allow) scope.allow.push_back(UrlPattern::parse(text));
  for (const auto& text : entries.deny) scope.deny.push_back(UrlPattern::parse(text));
  return scope;
}

bool urlInScope(const UrlScope& scope, const UrlParts& url) {
  for (const auto& p : scope.deny)
    if (p.matches(url)) return false;
  for (const auto& p : scope.allow)
    if (p.matches(url)) return true;
  return false;
}

bool urlInScope(const UrlScope& scope, std::string_view url) {
  auto parts = parseUrl(url);
  // The empty result is tested before it is dereferenced; the decision itself is left to the other
  // overload.
  return parts && urlInScope(scope, *parts);
}

}  // namespace velmora::permissions
