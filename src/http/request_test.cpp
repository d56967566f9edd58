/*
 * Checks prepareRequest and reasonPhrase without any network traffic. Each request test builds a
 * clientConfig as the page would send it, runs it through prepare() with one shared https-only
 * scope and fixed defaults, and inspects the returned PreparedRequest. Refusals go through
 * refusal(), which turns the thrown exception into text, so one table can hold configs next to
 * their expected messages. headerOf() flattens the header list into one string that shows missing
 * and repeated names.
 */
#include <gtest/gtest.h>

#include "http/request.h"

using namespace velmora::http;
using nlohmann::json;

// Header pairs as the page sends them: a list of [name, value] lists.
inline json pairs(std::initializer_list<std::pair<const char*, const char*>> list) {
  // Starting from an explicit array keeps an empty list an array; a default json value would be
  // null.
  json out = json::array();
  for (const auto& [n, v] : list) out.push_back(json::array({n, v}));
  return out;
}

namespace {

// Compiled on first use and shared by the tests. Only https patterns are listed, so a plain http
// URL has a supported scheme and still falls outside the scope.
const velmora::permissions::UrlScope& httpsScope() {
  static auto scope = velmora::permissions::UrlScope::compile({{"https://*"}, {}});
  return scope;
}
const RequestDefaults kDefaults{"velmora-canvas-http/1.2.3", "velmora://localhost"};

PreparedRequest prepare(json config, std::optional<Bytes> body = {}) {
  return prepareRequest(config, std::move(body), httpsScope(), kDefaults);
}
// BadConfig derives from Refused, so its handler has to come first; in the other order the "bad
// config: " prefix would be lost. A config that is accepted yields "admitted", which matches no
// expected refusal.
std::string refusal(json config) {
  try {
    prepare(std::move(config));
    return "admitted";
  } catch (const BadConfig& e) {
    return std::string("bad config: ") + e.what();
  } catch (const Refused& e) {
    return e.what();
  }
}
// Names are compared exactly, so callers pass them in lower case. Repeated headers are joined:
// values "a" and "b" give "a|b", which makes an unexpected duplicate fail an equality check.
// "<absent>" keeps a missing header distinct from an empty value.
std::string headerOf(const PreparedRequest& r, std::string_view name) {
  std::string out = "<absent>";
  int seen = 0;
  for (const auto& [n, v] : r.headers)
    if (n == name) out = seen++ ? out + "|" + v : v;
  return out;
}

}  // namespace

TEST(PrepareRequest, DropsForbiddenHeadersAndCompletesTheRest) {
  auto r = prepare({{"method", "post"},
                    {"url", "https://api.example.com/v1"},
                    {"headers", pairs({{"Origin", "https://evil.example"}, {"cookie", "a=b"}, {"Host", "x"}, {"sec-fetch-mode", "cors"},
                                      {"Proxy-Authorization", "p"}, {"Content-Length", "9"}, {"X-Api-Key", "k"}, {"Range", "bytes=0-1"}})}});
  EXPECT_EQ(r.method, "POST");
  // Equality also proves there is a single origin header; had the page's own value survived, the
  // result would hold both, joined by "|".
  EXPECT_EQ(headerOf(r, "origin"), "velmora://localhost");
  for (auto name : {"cookie", "host", "sec-fetch-mode", "proxy-authorization"}) EXPECT_EQ(headerOf(r, name), "<absent>") << name;
  // The page's "9" is dropped and the computed length takes its place.
  EXPECT_EQ(headerOf(r, "content-length"), "0");  // a POST without data
  EXPECT_EQ(headerOf(r, "x-api-key"), "k");
  // The request asks for bytes 0-1; under a content coding those offsets would count encoded
  // bytes.
  EXPECT_EQ(headerOf(r, "accept-encoding"), "identity");
  EXPECT_EQ(headerOf(r, "user-agent"), "velmora-canvas-http/1.2.3");

  // A user-agent from the page wins over the default, and a GET without a body gets no
  // content-length at all.
  auto own = prepare({{"method", "GET"}, {"url", "https://a.example/"}, {"headers", pairs({{"user-agent", "mine"}})}});
  EXPECT_EQ(headerOf(own, "user-agent"), "mine");
  EXPECT_EQ(headerOf(own, "content-length"), "<absent>");
}

TEST(PrepareRequest, RefusalsCarryTheirTexts) {
  // The two data: cases fail at different stages: the first has no comma to separate the type from
  // the data, the second has one but "@" is not a base64 character. The header case holds a CRLF,
  // which would otherwise end the line and start a second header.
  struct Case {
    json config;
    std::string text;
  } cases[] = {
      {{{"method", "GET"}, {"url", "http://api.example.com/x"}}, "url not allowed on the configured scope: http://api.example.com/x"},
      {{{"method", "GET"}, {"url", "ftp://files.example.com/x"}}, "scheme ftp not supported"},
      {{{"method", "GET"}, {"url", "file:///etc/passwd"}}, "scheme file not supported"},
      {{{"method", "GET"}, {"url", "https://a.example/"}, {"danger", {{"acceptInvalidCerts", true}}}},
       "dangerous settings used but are not enabled"},
      {{{"method", "GET"}, {"url", "data:text/plain"}}, "failed to process data url"},
      {{{"method", "GET"}, {"url", "data:;base64,@@@"}}, "failed to decode data url into bytes"},
      {{{"method", "GET"}, {"url", "https://a.example/"}, {"headers", pairs({{"x-a", "1\r\nx-injected: 2"}})}},
       "bad config: invalid HTTP header value"},
      {{{"method", "GE T"}, {"url", "https://a.example/"}}, "bad config: invalid HTTP method"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.config), c.text) << c.config.dump();
}

// The scope lists only https, yet data: URLs pass, since they are answered without a connection.
// "AAEC" decodes to 0, 1, 2 and "/w==" to the single byte 255, so the second half also covers
// padding and a byte that is not text.
TEST(PrepareRequest, DataUrlsAreAnsweredAtOnce) {
  auto text = prepare({{"method", "GET"}, {"url", "data:text/plain;charset=utf-8,hello%20world"}});
  ASSERT_TRUE(text.immediate);
  EXPECT_EQ(text.immediate->status, 200);
  EXPECT_EQ(text.immediate->headers, (HeaderList{{"content-type", "text/plain;charset=utf-8"}}));
  EXPECT_EQ(std::string(text.immediate->body.begin(), text.immediate->body.end()), "hello world");
  auto bin = prepare({{"method", "GET"}, {"url", "data:image/png;base64,AAEC/w=="}});
  EXPECT_EQ(bin.immediate->body, (Bytes{0, 1, 2, 255}));
  EXPECT_EQ(bin.immediate->headers[0].second, "image/png");
}

TEST(PrepareRequest, BodyFromBytesOrFromTheByteList) {
  auto raw = prepare({{"method", "PUT"}, {"url", "https://a.example/"}}, Bytes{1, 2, 3});
  EXPECT_EQ(raw.body, (Bytes{1, 2, 3}));
  EXPECT_EQ(headerOf(raw, "content-length"), "<absent>");
  auto list = prepare({{"method", "POST"}, {"url", "https://a.example/"}, {"data", {7, 8}}});
  EXPECT_EQ(list.body, (Bytes{7, 8}));
}

TEST(ReasonPhrase, IsOurOwnTable) {
  EXPECT_EQ(reasonPhrase(200), "OK");
  EXPECT_EQ(reasonPhrase(404), "Not Found");
  EXPECT_EQ(reasonPhrase(299), "");
}
