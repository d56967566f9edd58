/*
 * Tests the updater's decisions without a network: reply bodies are built in memory, and a fake
 * fetch function stands in for the HTTP client. manifest() supplies a valid body that the rows
 * alter, v() supplies versions, and most judgements go through evaluateEndpointResponse() with
 * 0.1.3 as the running version. Further tests cover the endpoint, header, settings and event
 * helpers, the walk over several endpoints, the strict date parser and the nesting limit. The
 * tests share no changing state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <map>

#include "updater/check.h"

#include "common/bounded_json.h"
#include "updater/download.h"
#include "updater/rfc3339.h"

using namespace velmora;
using namespace velmora::updater;
using nlohmann::json;

namespace {

// Dereferences the parse result without a test, so the text must be a valid semantic version.
config::SemVer v(const char* text) { return *config::parseSemVer(text); }

// A std::string, so that the rows can join it to an expected reason with +.
const std::string kDeser(texts::kDeserializePrefix);

// Starts from a manifest that would be accepted, given a valid version, and applies `extra` on
// top. A null in `extra` removes the member, and any other value replaces it whole: a new
// `platforms` object is not merged with the default one. A member whose value is null can
// therefore not be built this way.
json manifest(const char* version, json extra = json::object()) {
  json m = {{"version", version},
            {"notes", "fixes"},
            {"pub_date", "2020-06-22T19:25:57Z"},
            {"platforms", {{"linux-x86_64-bin", {{"url", "https://u.example/bin"}, {"signature", "c2ln"}}}}}};
  for (auto& [k, val] : extra.items()) {
    if (val.is_null())
      m.erase(k);
    else
      m[k] = val;
  }
  return m;
}

struct CheckCase {
  const char* name;
  long status;
  std::string body;
  // Expected: "none", "next", an offered version, or an error text (prefix match when it ends in "...").
  std::string expect;
  // Left empty, the offered address is not compared.
  std::string url = "";
};

}  // namespace

// The options keep their defaults, so the platform keys are "linux-x86_64-bin" and then
// "linux-x86_64", and downgrades are off. The rows change as little as they can from a good
// manifest, so that a failure points at one rule.
TEST(UpdaterCheck, EndpointAnswersAreJudgedAsTheTableSays) {
  const json noPlatforms = manifest("0.2.0", {{"platforms", nullptr}});
  const std::vector<CheckCase> cases = {
      {"204", 204, "", "none"},
      {"500 tries the next endpoint", 500, "oops", "next"},
      {"404 tries the next endpoint", 404, "", "next"},
      {"equal version", 200, manifest("0.1.3").dump(), "none"},
      {"lower version", 200, manifest("0.1.2").dump(), "none"},
      {"pre-release of the running version is lower", 200, manifest("0.1.3-rc.1").dump(), "none"},
      {"build metadata does not make it newer", 200, manifest("0.1.3+build.7").dump(), "none"},
      {"greater version", 200, manifest("0.2.0").dump(), "0.2.0", "https://u.example/bin"},
      {"pre-release of a later version is greater", 200, manifest("0.1.4-beta.2").dump(), "0.1.4-beta.2"},
      {"name in place of version", 200, manifest("x", {{"version", nullptr}, {"name", "v0.3.0"}}).dump(), "0.3.0"},
      {"leading v on version", 200, manifest("v0.2.1").dump(), "0.2.1"},
      {"fallback platform key", 200,
       manifest("0.2.0", {{"platforms",
                           {{"windows-x86_64-nsis", {{"url", "https://u.example/w"}, {"signature", "c2ln"}}},
                            {"linux-x86_64", {{"url", "https://u.example/plain"}, {"signature", "c2ln"}}}}}})
           .dump(),
       "0.2.0", "https://u.example/plain"},
      {"neither platform key", 200,
       manifest("0.2.0", {{"platforms", {{"windows-x86_64", {{"url", "https://u.example/w"}, {"signature", "c2ln"}}}}}})
           .dump(),
       "None of the fallback platforms `linux-x86_64-bin, linux-x86_64` were found in the response `platforms` object"},
      {"top-level url and signature", 200,
       manifest("0.2.0", {{"platforms", nullptr}, {"url", "https://u.example/top"}, {"signature", "c2ln"}}).dump(),
       "0.2.0", "https://u.example/top"},
      {"missing url", 200, manifest("0.2.0", {{"platforms", nullptr}, {"signature", "c2ln"}}).dump(),
       std::string(texts::kUrlNotSet)},
      {"missing signature", 200, manifest("0.2.0", {{"platforms", nullptr}, {"url", "https://u.example/top"}}).dump(),
       std::string(texts::kSignatureNotSet)},
      {"platform entry without signature", 200,
       manifest("0.2.0", {{"platforms", {{"linux-x86_64", {{"url", "https://u.example/plain"}}}}}}).dump(),
       kDeser + "..."},
      {"no version at all", 200, manifest("0.2.0", {{"version", nullptr}}).dump(),
       kDeser + "missing field `version`"},
      {"version not semver", 200, manifest("2.0").dump(), kDeser + "..."},
      {"notes of the wrong type", 200, manifest("0.2.0", {{"notes", 5}}).dump(), kDeser + "..."},
      {"not JSON", 200, "<html>", kDeser + "..."},
      {"JSON but not an object", 200, "[1,2]", kDeser + "expected a JSON object"},
      {"pub_date with offset", 200, manifest("0.2.0", {{"pub_date", "2020-06-22T19:25:57+08:00"}}).dump(), "0.2.0"},
      {"pub_date with fraction", 200, manifest("0.2.0", {{"pub_date", "2020-06-22T19:25:57.123456Z"}}).dump(), "0.2.0"},
      {"pub_date absent", 200, manifest("0.2.0", {{"pub_date", nullptr}}).dump(), "0.2.0"},
      {"pub_date with a space", 200, manifest("0.2.0", {{"pub_date", "2020-06-22 19:25:57Z"}}).dump(), kDeser + "..."},
      {"pub_date month 13", 200, manifest("0.2.0", {{"pub_date", "2020-13-01T00:00:00Z"}}).dump(), kDeser + "..."},
      {"pub_date without zone", 200, manifest("0.2.0", {{"pub_date", "2020-06-22T19:25:57"}}).dump(), kDeser + "..."},
      {"pub_date of the wrong type", 200, manifest("0.2.0", {{"pub_date", 1592853957}}).dump(), kDeser + "..."},
  };
  for (const auto& c : cases) {
    // Adds the row's name to each failure message, since all rows share the same assertions.
    SCOPED_TRACE(c.name);
    auto r = evaluateEndpointResponse(v("0.1.3"), c.status, c.body);
    // The kind of expectation is read from the text itself: first the two fixed words, then
    // anything that parses as a semantic version, and what remains is an error text. A new row's
    // error text must therefore not itself be a valid version.
    if (c.expect == "none" || c.expect == "next") {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(r.value().kind, c.expect == "none" ? EndpointVerdict::Kind::NoUpdate : EndpointVerdict::Kind::TryNext);
      EXPECT_FALSE(r.value().offer);
    } else if (config::parseSemVer(c.expect)) {
      // ASSERT and not EXPECT, because the value is read next and a failed Result has none.
      ASSERT_TRUE(r.ok()) << r.error();
      ASSERT_EQ(r.value().kind, EndpointVerdict::Kind::Offered);
      // Compares with the normalised text, so the row with the name "v0.3.0" expects "0.3.0".
      EXPECT_EQ(r.value().offer->version, c.expect);
      EXPECT_EQ(r.value().offer->currentVersion, "0.1.3");
      if (!c.url.empty()) {
        EXPECT_EQ(r.value().offer->url, c.url);
      }
      // All signatures in the rows are this same text, so a new row that expects an offer has to
      // use it too.
      EXPECT_EQ(r.value().offer->signature, "c2ln");
    } else {
      ASSERT_FALSE(r.ok());
      // The three dots are cut off before comparing. The rows that use them pin only the
      // deserialisation prefix and leave the reason after it free to change.
      if (c.expect.ends_with("..."))
        EXPECT_TRUE(r.error().starts_with(c.expect.substr(0, c.expect.size() - 3))) << r.error();
      else
        EXPECT_EQ(r.error(), c.expect);
    }
  }
}

// Follows the fields from the manifest to the offer and on to the metadata for the page.
TEST(UpdaterCheck, OfferCarriesTheManifestFieldsForThePage) {
  const std::string body = manifest("0.2.0").dump();
  auto r = evaluateEndpointResponse(v("0.1.3"), 200, body);
  ASSERT_TRUE(r.ok()) << r.error();
  const auto& o = *r.value().offer;
  EXPECT_EQ(o.date, "2020-06-22T19:25:57Z");
  EXPECT_EQ(o.body, "fixes");
  // Compares parsed values, so spacing and member order in the text do not matter.
  EXPECT_EQ(o.rawJson, json::parse(body));
  json meta = updateMetadataJson(o, 7);
  // The whole object is compared, so an additional member, such as a separate url or signature,
  // would fail the test as well as a missing one.
  EXPECT_EQ(meta, (json{{"rid", 7}, {"currentVersion", "0.1.3"}, {"version", "0.2.0"},
                        {"date", "2020-06-22T19:25:57Z"}, {"body", "fixes"}, {"rawJson", json::parse(body)}}));
}

TEST(UpdaterCheck, DowngradesAreOfferedOnlyWhenAllowed) {
  CheckOptions opts;
  opts.allowDowngrades = true;
  auto lower = evaluateEndpointResponse(v("0.1.3"), 200, manifest("0.1.0").dump(), opts);
  ASSERT_TRUE(lower.ok());
  EXPECT_EQ(lower.value().kind, EndpointVerdict::Kind::Offered);
  // Allowing downgrades means any different version, so the running version itself must still give
  // no update.
  auto same = evaluateEndpointResponse(v("0.1.3"), 200, manifest("0.1.3").dump(), opts);
  EXPECT_EQ(same.value().kind, EndpointVerdict::Kind::NoUpdate);
}

TEST(UpdaterCheck, EndpointRules) {
  auto none = resolveEndpoints({}, v("0.1.3"), {});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "Updater does not have any endpoints set.");

  // "https:/x" has exactly 8 characters, as many as the full scheme, and so lies on the edge of
  // the length test. The address without a scheme shows that https is not assumed.
  for (const char* bad : {"http://u.example/latest.json", "ftp://u.example/x", "u.example/latest.json", "https:/x"}) {
    // The good address comes first, to show that one bad entry fails the whole list and is not
    // merely skipped.
    auto r = resolveEndpoints({"https://ok.example/a", bad}, v("0.1.3"), {});
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), "The configured updater endpoint must use a secure protocol like `https`.");
  }
  // The scheme is matched without regard to case.
  auto ok = resolveEndpoints({"HTTPS://u.example/latest.json"}, v("0.1.3"), {});
  ASSERT_TRUE(ok.ok());
}

TEST(UpdaterCheck, TemplateKeysAreReplacedPlainAndPercentEncoded) {
  // Together the two addresses use each key at least once, and the second mixes upper-case and
  // lower-case percent-encoding. Its {{unknown}} must come through untouched.
  auto r = resolveEndpoints(
      {"https://u.example/{{target}}/{{arch}}/{{current_version}}?k={{bundle_type}}",
       "https://u.example/%7B%7Btarget%7D%7D-%7b%7barch%7d%7d/%7B%7Bcurrent_version%7D%7D/{{unknown}}"},
      v("0.1.3-rc.1"), {});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value()[0], "https://u.example/linux/x86_64/0.1.3-rc.1?k=bin");
  EXPECT_EQ(r.value()[1], "https://u.example/linux-x86_64/0.1.3-rc.1/{{unknown}}");
}

TEST(UpdaterCheck, RequestHeaders) {
  auto h = checkRequestHeaders(v("0.1.3"));
  // Headers is a vector, so this also fixes the order and the spelling of the names.
  EXPECT_EQ(h, (Headers{{"Accept", "application/json"}, {"User-Agent", "velmora-updater/0.1.3"}}));
  // X-Trace is appended behind the default Accept; then "accept" removes that default and is
  // appended in turn, and the User-Agent comes last. Hence X-Trace stands first in the expected
  // list.
  auto d = downloadRequestHeaders(v("0.1.3"), {{"X-Trace", "1"}, {"accept", "application/x-custom"}});
  EXPECT_EQ(d, (Headers{{"X-Trace", "1"}, {"accept", "application/x-custom"}, {"User-Agent", "velmora-updater/0.1.3"}}));
  EXPECT_EQ(downloadStatusError(404), "Download request failed with status: 404");
}

TEST(UpdaterDownload, EventShapes) {
  EXPECT_EQ(downloadStartedEvent(1234), json::parse(R"({"event":"Started","data":{"contentLength":1234}})"));
  // An unknown length gives an empty `data` object, neither null nor a length of 0.
  EXPECT_EQ(downloadStartedEvent(std::nullopt), json::parse(R"({"event":"Started","data":{}})"));
  EXPECT_EQ(downloadProgressEvent(512), json::parse(R"({"event":"Progress","data":{"chunkLength":512}})"));
  // Unlike the other two events, this one has no `data` member.
  EXPECT_EQ(downloadFinishedEvent(), json::parse(R"({"event":"Finished"})"));
}

TEST(UpdaterCheck, RunCheckWalksTheEndpointsInOrder) {
  UpdaterSettings s;
  s.endpoints = {"https://a.example/{{current_version}}", "https://b.example/x", "https://c.example/x"};
  std::vector<std::string> asked;
  // The three replies are the three ways to go through the loop: a status that passes the turn on,
  // a transport failure that does the same, and an offer that ends it. The first key is the
  // expanded address, because the fetch function gets it in that form.
  std::map<std::string, Result<HttpReply>> replies = {
      {"https://a.example/0.1.3", HttpReply{503, ""}},
      {"https://b.example/x", Result<HttpReply>::fail("connection refused")},
      {"https://c.example/x", HttpReply{200, manifest("0.2.0").dump()}},
  };
  // Captures by reference, so later changes to the replies and the cleared list take effect
  // without a new function. An address missing from the table makes at() throw, which fails the
  // test.
  auto fetch = [&](const std::string& url, const Headers& headers) {
    asked.push_back(url);
    EXPECT_EQ(headers, checkRequestHeaders(v("0.1.3")));
    return replies.at(url);
  };
  auto r = runCheck(s, v("0.1.3"), fetch);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(r.value());
  EXPECT_EQ(r.value()->version, "0.2.0");
  EXPECT_EQ(asked, (std::vector<std::string>{"https://a.example/0.1.3", "https://b.example/x", "https://c.example/x"}));

  // Every endpoint failing, or a 204 stopping the walk.
  replies.insert_or_assign("https://c.example/x", HttpReply{500, ""});
  // The answers are now 503, a refused connection and 500, so no endpoint has given a verdict.
  auto none = runCheck(s, v("0.1.3"), fetch);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "Could not fetch a valid release JSON from the remote");
  replies.insert_or_assign("https://b.example/x", HttpReply{204, ""});
  // The list still holds the addresses of both earlier runs, which would spoil the count below.
  asked.clear();
  auto noUpdate = runCheck(s, v("0.1.3"), fetch);
  ASSERT_TRUE(noUpdate.ok());
  EXPECT_FALSE(noUpdate.value());
  // The first endpoint answers 503 and the second 204, so the third, although listed, is not
  // asked.
  EXPECT_EQ(asked.size(), 2u);

  // A non-https endpoint fails before any request.
  asked.clear();
  // Added behind three good endpoints, so an empty list afterwards proves that all addresses are
  // tested before the first request.
  s.endpoints.push_back("http://d.example/x");
  EXPECT_FALSE(runCheck(s, v("0.1.3"), fetch).ok());
  EXPECT_TRUE(asked.empty());
}

TEST(UpdaterCheck, SettingsFromTheConfiguration) {
  // The JSON library reads the inner braces around the single address as an array with one
  // element, which is the list the parser requires.
  auto s = parseUpdaterSettings(json{{"endpoints", {"https://u.example/latest.json"}},
                                     {"pubkey", "abc"},
                                     {"windows", {{"installMode", "passive"}}}});
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(s.value().endpoints.size(), 1u);
  EXPECT_EQ(s.value().installMode, InstallMode::Passive);
  // Has neither endpoints nor a key: the parser accepts that and leaves it to the check to refuse
  // an empty list.
  EXPECT_EQ(parseUpdaterSettings(json{{"windows", {{"installMode", "quiet"}}}}).value().installMode, InstallMode::Quiet);
  // An unknown mode is an error and does not fall back to passive.
  EXPECT_FALSE(parseUpdaterSettings(json{{"windows", {{"installMode", "loud"}}}}).ok());
}

TEST(Rfc3339, StrictForm) {
  struct Case {
    const char* text;
    bool ok;
    // Keeps its 0 in the rejected rows, where it is not compared.
    std::int64_t unix = 0;
  };
  // The first five rows name the same second: 03:25:57 at +08:00 and 14:25:57 at -05:00 are both
  // 19:25:57 in UTC. The leap second 23:59:60 is accepted and counts as the first second of the
  // next day. Among the rejected rows, 29 February 2019 and 31 June show that the day is checked
  // against the month and the year.
  const Case cases[] = {
      {"2020-06-22T19:25:57Z", true, 1592853957},
      {"2020-06-22t19:25:57z", true, 1592853957},
      {"2020-06-23T03:25:57+08:00", true, 1592853957},
      {"2020-06-22T14:25:57-05:00", true, 1592853957},
      {"2020-06-22T19:25:57.5Z", true, 1592853957},
      {"2020-02-29T00:00:00Z", true, 1582934400},
      {"1970-01-01T00:00:00Z", true, 0},
      {"2016-12-31T23:59:60Z", true, 1483228800},
      {"2019-02-29T00:00:00Z", false},
      {"2020-06-22 19:25:57Z", false},
      {"2020-13-01T00:00:00Z", false},
      {"2020-06-31T00:00:00Z", false},
      {"2020-06-22T24:00:00Z", false},
      {"2020-06-22T19:25:57", false},
      {"2020-06-22T19:25:57.Z", false},
      {"2020-06-22T19:25:57+0800", false},
      {"2020-06-22T19:25:57+08", false},
      {"2020-06-22T19:25:57Z ", false},
      {"2020-6-22T19:25:57Z", false},
      {"2020-06-22", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto t = parseRfc3339(c.text);
    EXPECT_EQ(t.has_value(), c.ok) << c.text;
    // A row whose acceptance is wrong has already been reported above; this keeps a missing value
    // from being dereferenced.
    if (t && c.ok) {
      EXPECT_EQ(t->unixSeconds, c.unix) << c.text;
    }
  }
  // Twelve fraction digits are accepted, but only the first nine fit into nanoseconds.
  EXPECT_EQ(parseRfc3339("2020-06-22T19:25:57.123456789123Z")->nanoseconds, 123456789u);
  // The digits count from the left, so .5 is half a second and not 5 nanoseconds.
  EXPECT_EQ(parseRfc3339("2020-06-22T19:25:57.5Z")->nanoseconds, 500000000u);
}

TEST(UpdaterCheck, ManifestsNestedBeyondTheLimitAreRefused) {
  // The manifest object is one level; an extra member holds the rest.
  auto withDepth = [](int depth) {
    // Takes off the closing brace, adds the member and closes the object again. A depth of 4
    // appends "extra":[[[]]], three arrays inside the one object. The manifest's own platforms
    // already reach level 3, so smaller depths would not be met exactly.
    std::string m = manifest("0.2.0").dump();
    m.pop_back();
    return m + R"(,"extra":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  struct Case {
    int depth;
    bool refused;
  };
  // The first three rows stand just below, on and just above the limit, which is itself still
  // allowed. The last two are deep enough that code recursing once per level could run out of
  // stack, so the refusal has to come before such recursion.
  const Case cases[] = {{kMaxJsonDepth - 1, false}, {kMaxJsonDepth, false}, {kMaxJsonDepth + 1, true}, {100000, true},
                        {200000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    auto r = evaluateEndpointResponse(v("0.1.3"), 200, withDepth(c.depth));
    if (c.refused) {
      ASSERT_FALSE(r.ok());
      // The number is written out here while the rows follow kMaxJsonDepth, so a message with a
      // different limit fails this line.
      EXPECT_EQ(r.error(), kDeser + "nested more than 256 levels deep");
    } else {
      ASSERT_TRUE(r.ok()) << r.error();
      // The deep member is not one the manifest parser knows, and it does not keep the release
      // from being offered.
      EXPECT_EQ(r.value().offer->version, "0.2.0");
    }
  }
}
