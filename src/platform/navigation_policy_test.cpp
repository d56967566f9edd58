/*
 * Runs tables of addresses through the navigation rules and the request splitter, comparing plain
 * return values, so no web view is needed. The first test puts each address through both the frame
 * decision and the new-window decision, then checks the origin match they are built around. The
 * second checks how an address is cut into path and query.
 */
#include "platform/navigation_policy.h"

#include <gtest/gtest.h>

#include "platform/request_uri.h"

using namespace velmora::platform;

namespace {
constexpr const char* kOrigin = "velmora://localhost";
}

TEST(NavigationPolicy, KeepsTheWindowOnThePage) {
  struct Case {
    const char* uri;
    bool form;
    // `newWindow` is never Load: decideNewWindow ignores the origin, so even the page's own
    // address is refused there.
    Navigation navigation, newWindow;
  };
  // The rows pin the order of checks in decideNavigation. Origin comes before the form flag, so
  // the /login form loads; the form flag comes before https, so the example.com form is refused
  // rather than opened in the browser.
  const Case cases[] = {
      {"velmora://localhost/", false, Navigation::Load, Navigation::Refuse},
      {"velmora://localhost/canvas/abc?x=1#y", false, Navigation::Load, Navigation::Refuse},
      {"velmora://localhost", false, Navigation::Load, Navigation::Refuse},
      {"velmora://localhost/login", true, Navigation::Load, Navigation::Refuse},
      {"velmora://localhost.evil/", false, Navigation::Load, Navigation::Refuse},  // a frame may; the main frame is held at its response
      {"velmora://localhost@evil/", false, Navigation::Load, Navigation::Refuse},
      {"https://account.tarnwick.com/register", false, Navigation::OpenInBrowser, Navigation::OpenInBrowser},
      {"HTTPS://example.com/", false, Navigation::OpenInBrowser, Navigation::OpenInBrowser},
      {"https://example.com/form", true, Navigation::Refuse, Navigation::Refuse},
      {"http://127.0.0.1:8080/form", true, Navigation::Refuse, Navigation::Refuse},
      {"http://127.0.0.1:8080/", false, Navigation::Load, Navigation::Refuse},
      {"data:text/html,<p>x</p>", false, Navigation::Load, Navigation::Refuse},
      {"about:blank", false, Navigation::Refuse, Navigation::Refuse},
      {"about:srcdoc", false, Navigation::Load, Navigation::Refuse},
      {"file:///etc/passwd", false, Navigation::Load, Navigation::Refuse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(decideNavigation(c.uri, kOrigin, c.form), c.navigation);
    EXPECT_EQ(decideNewWindow(c.uri, kOrigin, c.form), c.newWindow);
  }
  EXPECT_TRUE(isPageOriginUri("velmora://localhost/x", kOrigin));
  // The 19 characters of the origin match, but the next is '.', not '/', '?' or '#'; the ':' of a
  // port fails the same way.
  EXPECT_FALSE(isPageOriginUri("velmora://localhost.evil/", kOrigin));
  EXPECT_FALSE(isPageOriginUri("velmora://localhost:1/", kOrigin));
  EXPECT_FALSE(isPageOriginUri("http://localhost/", kOrigin));
}

TEST(RequestUri, KeepsTheRawPathEvenWithAMalformedEscape) {
  struct Case {
    const char* uri;
    const char* path;
    const char* query;
  };
  // Escapes are expected back undecoded, even "%G1" or a lone "%"; the fragment is dropped, and an
  // address without a path gives "/".
  const Case cases[] = {
      {"velmora://localhost/__bridge/invoke/plugin%3Afs%7Cwrite_file%G1", "/__bridge/invoke/plugin%3Afs%7Cwrite_file%G1", ""},
      {"velmora://localhost/__bridge/invoke/x%", "/__bridge/invoke/x%", ""},
      {"velmora://localhost/a/b?c=%zz#frag", "/a/b", "c=%zz"},
      {"velmora://localhost", "/", ""},
      {"velmora://localhost/?", "/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    RequestTarget t = splitRequestUri(c.uri);
    EXPECT_EQ(t.path, c.path);
    EXPECT_EQ(t.query, c.query);
  }
}
