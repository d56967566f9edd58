/*
 * Checks URL scopes from pattern text to the final decision, both with scopes built here and with
 * those the application's Acl holds. A table of URLs is run against two patterns, with
 * placeholders replaced by the configured service host. Further tests cover canonical parts, deny
 * order, whole-path matching, refused syntax and page origins. Tests that convert international
 * host names need a UTF-8 locale, which the fixture sets and then puts back to "C".
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <clocale>

#include "capability.h"
#include "permissions/acl.h"
#include "permissions/url_pattern.h"
#include "velmora/build_settings.h"

using namespace velmora;
using permissions::UrlPattern;
using permissions::UrlScope;

namespace {

// "{H}" stands for the maker's service host, "{HU}" for it in upper case.
std::string expand(std::string s) {
  const std::string host = config::makerServiceHost();
  std::string upper = host;
  // The lambda takes an unsigned char because std::toupper is undefined for negative values other
  // than EOF.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  // Each key is searched again from the start until none is left, so the host must not itself
  // contain a key.
  for (auto [key, value] : {std::pair<std::string, std::string>{"{HU}", upper}, {"{H}", host}})
    for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
  return s;
}

// Leaves the deny list empty, so the result depends on the allow patterns alone.
UrlScope scopeOf(std::initializer_list<std::string> allow) {
  config::ScopeEntries entries;
  for (const auto& a : allow) entries.allow.push_back(expand(a));
  return UrlScope::compile(entries);
}

// Each flag is the decision expected from a scope that allows just the pattern beside it.
struct UrlCase {
  const char* url;
  bool anyHttps;   // "https://*"
  bool makerHost;  // "https://{H}/**"
};

// The string literal is split before "cher" because 'c' is a hex digit and would otherwise be read
// as part of the \xbc escape. The row with a back-slash is refused before libcurl sees it, and the
// rows with "@" parse but fail on the user name, which must be empty.
const UrlCase kUrlCases[] = {
    {"https://a.b/x?y#z", true, false},
    {"HTTPS://A.B", true, false},
    {"http://a.b", false, false},
    {"http://{H}/", false, false},
    {"https://a.b:443", true, false},
    {"https://a.b:8443/v1/images", true, false},
    {"https://127.0.0.1:4443/", true, false},
    {"https://[::1]:9/", true, false},
    {"https://b\xc3\xbc" "cher.example/", true, false},
    {"https://{H}", true, true},
    {"https://{H}/register?from=app#top", true, true},
    {"https://{H}:443/x", true, true},
    {"https://{H}:8443/x", true, false},  // a named host keeps to the default port
    {"HTTPS://{HU}/Path", true, true},
    {"https://{H}./", true, false},       // a trailing dot is another host name
    {"https://{H}.evil.com/", true, false},
    {"https://x{H}/", true, false},
    {"https://evil.com/?https://{H}/", true, false},
    {"https://evil.com/#https://{H}/", true, false},
    {"https://evil.com/{H}/", true, false},
    {"https://{H}@evil.com/", false, false},  // credentials in a URL never match
    {"https://evil.com@{H}/", false, false},
    {"https://user:pass@{H}/", false, false},
    {"https://evil.com\\@{H}/", false, false},
    {"https://{H}%2F@evil.com/", false, false},
    {" https://a.b/", false, false},
    {"https://", false, false},
    {"https://:443/", false, false},
    {"", false, false},
    {"data:text/plain,hi", false, false},
    {"ftp://{H}/", false, false},
    {"javascript:alert(1)", false, false},
    {"file:///etc/passwd", false, false},
    {"smb://{H}/share", false, false},
    {"mailto:someone@{H}", false, false},
    {"tel:+10000000", false, false},
};

}  // namespace

// libcurl converts international host names through the process locale, which the host's
// toolkit sets from the environment; a locale that cannot convert refuses such hosts.
class UrlScopeTest : public ::testing::Test {
 protected:
  void SetUp() override { std::setlocale(LC_ALL, "C.UTF-8"); }
  // "C" is the locale a program starts with, so tests outside the fixture do not depend on whether
  // this one ran before them.
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(UrlScopeTest, MatchesEachComponentOfTheFixedPatterns) {
  const UrlScope any = scopeOf({"https://*"});
  const UrlScope maker = scopeOf({"https://{H}/**"});
  const auto& acl = permissions::Acl::app();
  // Both commands must exist in the Acl, since the result of find() is dereferenced at once.
  const auto& http = acl.find("plugin:http|fetch")->urls;
  const auto& opener = acl.find("plugin:opener|open_url")->urls;
  for (const auto& c : kUrlCases) {
    const std::string url = expand(c.url);
    // Adds the expanded URL to a failure message, which would otherwise name only the line in the
    // loop.
    SCOPED_TRACE(url);
    EXPECT_EQ(permissions::urlInScope(any, url), c.anyHttps);
    EXPECT_EQ(permissions::urlInScope(maker, url), c.makerHost);
    EXPECT_EQ(permissions::urlInScope(http, url), c.anyHttps || c.makerHost);
    EXPECT_EQ(permissions::urlInScope(opener, url), c.anyHttps);
  }
}

TEST_F(UrlScopeTest, CanonicalisesTheUrlBeforeMatching) {
  auto u = permissions::parseUrl("HTTPS://A.B:443/p/q?x=1#f");
  // ASSERT rather than EXPECT, so the test stops before an empty result is dereferenced.
  ASSERT_TRUE(u);
  EXPECT_EQ(u->protocol, "https");
  EXPECT_EQ(u->hostname, "a.b");
  EXPECT_EQ(u->port, "");
  EXPECT_EQ(u->pathname, "/p/q");
  EXPECT_EQ(u->search, "x=1");
  EXPECT_EQ(u->hash, "f");
  // The bytes C3 9C are a capital letter, so this also shows that the host is folded to lower case
  // during conversion.
  EXPECT_EQ(permissions::parseUrl("https://B\xc3\x9c" "cher.example/")->hostname, "xn--bcher-kva.example");
  // The leading zero has to go, because ports are compared as text.
  EXPECT_EQ(permissions::parseUrl("https://a.b:08443")->port, "8443");
  // Comes last because international hosts can no longer be converted after it.
  std::setlocale(LC_ALL, "C");
  EXPECT_FALSE(permissions::parseUrl("https://b\xc3\xbc" "cher.example/"));
}

TEST(UrlScope, DenyPatternsWinAndAnEmptyAllowListRefuses) {
  // The first list is allow and the second is deny. The blocked host matches both, so the result
  // shows which one wins.
  config::ScopeEntries entries{{"https://*"}, {"https://blocked.example/**"}};
  const auto scope = UrlScope::compile(entries);
  EXPECT_TRUE(permissions::urlInScope(scope, "https://fine.example/"));
  EXPECT_FALSE(permissions::urlInScope(scope, "https://blocked.example/x"));
  EXPECT_FALSE(permissions::urlInScope(UrlScope::compile({{}, {}}), "https://fine.example/"));
}

// The star may span a slash, as with "v1/v2", and the query is ignored. "/items/more" leaves text
// after the pattern's end, and the last URL has port "" where the pattern wants "8443".
TEST(UrlScope, PathPatternsMatchTheWholePath) {
  const auto scope = scopeOf({"https://h.example:8443/api/*/items"});
  EXPECT_TRUE(permissions::urlInScope(scope, "https://h.example:8443/api/v1/items"));
  EXPECT_TRUE(permissions::urlInScope(scope, "https://h.example:8443/api/v1/v2/items?x"));
  EXPECT_FALSE(permissions::urlInScope(scope, "https://h.example:8443/api/v1/items/more"));
  EXPECT_FALSE(permissions::urlInScope(scope, "https://h.example/api/v1/items"));
}

TEST(UrlScope, RejectsPatternSyntaxItCannotEnforce) {
  for (const char* text : {"https://*.example.com", "https://:host/", "https://(a|b).com/", "https://{a,b}.com/",
                           "https://h.example/x?y", "https://h.example/#f", "*://h.example", "https://user@h.example/",
                           "h.example/x", "https://h.example/x+", "https://h.example:abc/", "https://h.example:99999/",
                           "https://h.example/:id", "https://h.example/(.*)", "https://h.example/a\\*", "https://",
                           "https://[::1]/", "https://h.example/%zz"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(UrlPattern::parse(text), permissions::UnsupportedUrlPattern);
  }
  for (const char* text : {"https://*", "https://h.example/**", "https://h.example:8443/x/*"})
    EXPECT_NO_THROW(UrlPattern::parse(text)) << text;
}

TEST(UrlScope, OriginOfAPageUrl) {
  EXPECT_EQ(permissions::originOf(std::string(settings::kPageOrigin) + "/index.html"), std::string(settings::kPageOrigin));
  EXPECT_EQ(permissions::originOf("HTTPS://Evil.Example:443/x"), "https://evil.example");
  EXPECT_EQ(permissions::originOf("http://localhost:1420/"), "http://localhost:1420");
  // The spaces alone refuse this text before it is parsed.
  EXPECT_FALSE(permissions::originOf("not a url"));
}
