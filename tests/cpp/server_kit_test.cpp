/*
 * Drives the test server kit with real libcurl transfers and then asks the kit what it saw. Each
 * test starts its own ServerKit, sends requests through fetch, and compares the client's view
 * (result code, status, negotiated version, body) with the kit's records or proxy log. Routes have
 * to be added before the request that needs them, and the records are read before reset.
 */
#include "server_kit.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

using velmora::testkit::ServerKit;
using nlohmann::json;

namespace {

struct Fetched {
  CURLcode rc = CURLE_OK;
  long status = 0;
  long httpVersion = 0;
  std::string body;
};

struct Sink {
  std::string* body;
  std::size_t stopAfter;  // 0: read everything
};

// Appends before testing the limit, so the body still holds the chunk that triggered the abort and
// can run past stopAfter.
std::size_t write(char* data, std::size_t size, std::size_t n, void* user) {
  auto* s = static_cast<Sink*>(user);
  s->body->append(data, size * n);
  if (s->stopAfter && s->body->size() >= s->stopAfter) return 0;  // makes libcurl abort the transfer
  return size * n;
}

// A null postBody leaves libcurl on its default GET; a non-null one, even if empty, makes it a
// POST.
Fetched fetch(const ServerKit& kit, const std::string& url, long version, const std::string* postBody = nullptr,
              const std::string& proxy = "", std::size_t stopAfter = 0) {
  Fetched f;
  Sink sink{&f.body, stopAfter};
  CURL* h = curl_easy_init();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_CAINFO, kit.caFile().c_str());
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, version);
  // An empty string turns proxying off even when a proxy environment variable is set, so direct
  // cases stay direct.
  curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  if (postBody) {
    // libcurl keeps this pointer without copying, so the string must outlive the transfer. The
    // explicit size stops it from using strlen, which would cut the body at a NUL.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, postBody->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
  }
  f.rc = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &f.status);
  curl_easy_getinfo(h, CURLINFO_HTTP_VERSION, &f.httpVersion);
  curl_easy_cleanup(h);
  return f;
}

}  // namespace

TEST(ServerKit, ScriptedRouteAnswersOverH2AndHttp11AndIsRecorded) {
  ServerKit kit;
  ASSERT_EQ(kit.origins().size(), 2u);
  kit.addRoute({{"method", "POST"}, {"path", "/hello"}, {"answer", {{"status", 201}, {"body", "hi there"}}}});

  // The length keeps all four bytes: 'a', NUL, 'b', 0xff.
  const std::string payload("a\0b\xff", 4);
  const struct {
    long curlVersion;
    long negotiated;
    const char* recorded;
  } cases[] = {{CURL_HTTP_VERSION_2TLS, CURL_HTTP_VERSION_2_0, "2.0"}, {CURL_HTTP_VERSION_1_1, CURL_HTTP_VERSION_1_1, "1.1"}};
  for (const auto& c : cases) {
    const Fetched f = fetch(kit, kit.url("/hello?x=1", 1), c.curlVersion, &payload);
    ASSERT_EQ(f.rc, CURLE_OK) << curl_easy_strerror(f.rc);
    EXPECT_EQ(f.status, 201);
    EXPECT_EQ(f.body, "hi there");
    EXPECT_EQ(f.httpVersion, c.negotiated);
  }

  const json recs = kit.requests("path=" + ServerKit::urlEncode("/hello"));
  ASSERT_EQ(recs.size(), 2u);
  // Records are matched to cases by index, so the requests must run one after another in table
  // order.
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(recs[i]["httpVersion"], cases[i].recorded);
    EXPECT_EQ(recs[i]["method"], "POST");
    EXPECT_EQ(recs[i]["path"], "/hello?x=1");
    EXPECT_EQ(recs[i]["origin"], kit.origins()[1]);
    EXPECT_EQ(ServerKit::body(recs[i]), payload);
    EXPECT_EQ(recs[i]["clientClosed"], false);
  }

  kit.reset();
  EXPECT_EQ(fetch(kit, kit.url("/hello"), CURL_HTTP_VERSION_2TLS, &payload).status, 404);
}

TEST(ServerKit, SeesTheClientGoAwayMidStream) {
  ServerKit kit;
  kit.addRoute({{"path", "/events"}, {"answer", {{"chunks", {"data: 1\n\n"}}, {"hold", true}}}});
  // With stopAfter 1, the first bytes of the 9-byte event already reach the limit, and the client
  // drops the stream.
  const Fetched f = fetch(kit, kit.url("/events"), CURL_HTTP_VERSION_2TLS, nullptr, "", 1);
  EXPECT_EQ(f.rc, CURLE_WRITE_ERROR);
  const auto rec = kit.waitFor("/events", "closed");
  ASSERT_TRUE(rec.has_value());
  EXPECT_EQ((*rec)["clientClosed"], true);
  EXPECT_EQ((*rec)["finished"], false);
}

TEST(ServerKit, ProxyTunnelsAGeneratedBodyThatFollowsThePattern) {
  ServerKit kit;
  const std::size_t size = 3 * 1024 * 1024 + 5;
  const Fetched f =
      fetch(kit, kit.url("/__kit/bytes?size=" + std::to_string(size)), CURL_HTTP_VERSION_2TLS, nullptr, kit.proxy());
  ASSERT_EQ(f.rc, CURLE_OK) << curl_easy_strerror(f.rc);
  ASSERT_EQ(f.body.size(), size);
  for (std::size_t i = 0; i < size; ++i) {
    // The cast matters where char is signed: byte 200 would otherwise compare as -56.
    if (static_cast<unsigned char>(f.body[i]) != ServerKit::patternByte(i)) FAIL() << "byte " << i << " differs";
  }
  const json log = kit.proxyLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["kind"], "connect");
  EXPECT_EQ(log[0]["target"], kit.origins()[0].substr(std::string("https://").size()));
}
