/*
 * Feeds the parser valid and malformed texts, checks one round trip through toString, and walks an
 * ascending list of versions to test the ordering.
 */
#include "semver.h"

#include <gtest/gtest.h>

using velmora::config::compareSemVer;
using velmora::config::parseSemVer;

TEST(SemVer, ParsesValidAndRefusesMalformedTexts) {
  for (const char* ok : {"0.1.3", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7", "1.0.0-x.7.z.92", "1.0.0+20130313144700",
                         "1.0.0-beta+exp.sha.5114f85", "10.20.30"}) {
    EXPECT_TRUE(parseSemVer(ok).has_value()) << ok;
  }
  // "-1.2.3" is cut at the leading dash, which leaves an empty core without dots.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3+", "1.2.3-01",
                          "1.2.3-a..b", "v1.2.3", "1.2.3 ", "-1.2.3", "1.2.3-é", "a.b.c"}) {
    EXPECT_FALSE(parseSemVer(bad).has_value()) << bad;
  }
  auto v = parseSemVer("1.0.0-rc.1+build.5");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->toString(), "1.0.0-rc.1+build.5");
}

TEST(SemVer, OrdersByPrecedence) {
  const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                             "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "2.0.0", "10.0.0"};
  // Only neighbours are compared, so the list must stay ascending; both directions are tested,
  // because an ordering could be right one way only.
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    auto a = *parseSemVer(ascending[i]);
    auto b = *parseSemVer(ascending[i + 1]);
    EXPECT_TRUE(compareSemVer(a, b) < 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_TRUE(compareSemVer(b, a) > 0);
  }
  EXPECT_TRUE(compareSemVer(*parseSemVer("1.0.0+a"), *parseSemVer("1.0.0+b")) == 0);
}
