// The http family through the bridge's own entry point: nesting limits on its arguments, and
// the ids the page releases itself, streamed body chunks in any order.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "bridge/bridge.h"
#include "bridge/test_request.h"
#include "common/bounded_json.h"
#include "families/families.h"

namespace velmora::families {
namespace {

namespace fs = std::filesystem;
using bridge::testing::FakeRequest;
// Given to the bridge at construction and sent again in the header of each call, so both sides
// hold the same key.
constexpr const char* kKey = "0123456789abcdefghij";

// A bridge with the http family and the built-in ones, over a data directory of its own. Each test
// makes a new one, so resource ids and tracked entries do not carry over from one test to the
// next.
struct HttpHarness {
  fs::path data;
  config::Context context = config::generateContext(nullptr);
  std::unique_ptr<bridge::Bridge> bridge;
  // Borrowed: the bridge owns the family, so this dangles once the bridge is reset.
  shell::CommandFamily* http = nullptr;

  HttpHarness() {
    std::string t = (fs::temp_directory_path() / "velmora-http-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, which is why it gets the string's own
    // writable buffer.
    data = mkdtemp(t.data());
    // Set before the family is made and attached, so a lookup made during either finds the
    // temporary directory.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    std::vector<std::unique_ptr<shell::CommandFamily>> families;
    families.push_back(makeHttpFamily());
    // Taken before the vector is moved into the bridge. The move hands over the owning pointers
    // and leaves the family at its address.
    http = families.back().get();
    bridge = std::make_unique<bridge::Bridge>(kKey, context, nullptr, std::move(families));
    bridge::addBuiltinFamilies(*bridge);
    bridge->attachFamilies();
  }
  ~HttpHarness() {
    // The bridge and its families must end while their directory still exists. Left to member
    // destruction, they would outlive it.
    bridge.reset();
    fs::remove_all(data);
  }

  // Posts one command through Bridge::handle and returns the status and body of its answer. The
  // command is part of a URL path, so callers write it percent-encoded: "plugin%3Ahttp%7Cfetch"
  // stands for "plugin:http|fetch".
  std::pair<int, std::string> call(const std::string& command, std::string body, platform::Headers extra = {},
                                   const char* type = "application/json") {
    platform::Headers headers = {{"velmora-invoke-key", kKey}, {"content-type", type}, {"referer", "velmora://localhost/"}};
    // Extra headers are appended, so one that repeats a default name is sent beside it and does
    // not replace it.
    headers.insert(headers.end(), extra.begin(), extra.end());
    auto request = std::make_shared<FakeRequest>("POST", "/__bridge/invoke/" + command, std::move(headers), std::move(body));
    bridge->handle(request);
    return request->answer();
  }
};

// nested(2) is "[[]]": the count includes the innermost, empty array.
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

}  // namespace

TEST(HttpFamilyArguments, RefusesClientConfigsNestedBeyondTheLimit) {
  HttpHarness h;
  struct Case {
    int depth;  // of the clientConfig value
    bool refused;
  };
  const std::string refusal =
      "invalid args `clientConfig` for command `plugin:http|fetch`: nested more than 256 levels deep";
  // The cases straddle the limit of 256. A config 255 deep makes a 256-level argument document and
  // passes; at 256 the document has 257 levels and is refused. The two huge depths are ones where
  // unbounded recursion could exhaust the stack.
  const Case cases[] = {{2, false}, {kMaxJsonDepth - 2, false}, {kMaxJsonDepth - 1, false}, {kMaxJsonDepth, true}, {kMaxJsonDepth + 1, true},
                        {100000, true}, {200000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    // As JSON arguments: {"clientConfig": {..., "extra": [[...]]}}, one level for the outer object.
    std::string config = R"({"method":"GET","url":"data:text/plain,hi","headers":[],"data":null,"extra":)" +
                         nested(c.depth - 1) + "}";
    auto [status, text] = h.call("plugin%3Ahttp%7Cfetch", R"({"clientConfig":)" + config + "}");
    if (c.refused) {
      EXPECT_EQ(status, 400);
      EXPECT_EQ(text, refusal);
    } else {
      EXPECT_EQ(status, 200) << text;
    }
    // As the header beside a raw body the config is the whole document: one level less.
    auto [rawStatus, rawText] = h.call("plugin%3Ahttp%7Cfetch", "body", {{"velmora-arg-clientconfig", config}},
                                       "application/octet-stream");
    // Here a config of exactly 256 levels still passes, though the same text was refused as a JSON
    // argument just above.
    if (c.depth > kMaxJsonDepth) {
      EXPECT_EQ(rawText, refusal);
    } else {
      EXPECT_EQ(rawStatus, 200) << rawText;
    }
  }
}

// Follows one id through fetch, close and send. Nothing has to listen at the address, because the
// id is closed before the request is sent.
TEST(HttpFamilyResources, AnIdThePageClosesTakesItsEntriesWithIt) {
  HttpHarness h;
  auto [status, rid] = h.call("plugin%3Ahttp%7Cfetch", R"({"clientConfig":{"method":"GET","url":"https://127.0.0.1:9/","headers":[]}})");
  ASSERT_EQ(status, 200) << rid;
  EXPECT_EQ(httpTrackedIds(*h.http), 1u);
  // The answer to a fetch is the bare number, so its text can be pasted into the next JSON
  // document as it is.
  auto [closed, text] = h.call("plugin%3Aresources%7Cclose", R"({"rid":)" + rid + "}");
  EXPECT_EQ(closed, 200) << text;
  EXPECT_EQ(httpTrackedIds(*h.http), 0u);
  auto [sent, refusal] = h.call("plugin%3Ahttp%7Cfetch_send", R"({"rid":)" + rid + "}");
  EXPECT_EQ(refusal, "The resource id " + rid + " is invalid.");
}

// Declares a body of 300 bytes and sends it as three chunks of 100, from the last to the first.
TEST(HttpFamilyStreamedBody, TakesChunksInAnyOrderUntilTheBodyIsWhole) {
  HttpHarness h;
  auto [status, rid] =
      h.call("plugin%3Ahttp%7Cfetch", R"({"clientConfig":{"method":"PUT","url":"https://127.0.0.1:9/","headers":[]},"bodyLength":300})");
  ASSERT_EQ(status, 200) << rid;
  // Offsets are passed as text so that malformed ones can be sent too; an empty one leaves the
  // header out altogether.
  auto chunk = [&](std::string offset, std::string last, std::size_t size = 100) {
    platform::Headers args = {{"velmora-arg-rid", rid}, {"velmora-arg-last", last}};
    if (!offset.empty()) args.emplace_back("velmora-arg-offset", offset);
    return h.call("plugin%3Ahttp%7Cfetch_body_chunk", std::string(size, 'x'), args, "application/octet-stream");
  };
  const std::string invalidOffset = "invalid args `offset` for command `plugin:http|fetch_body_chunk`: ";
  struct Case {
    std::string offset;
    std::string answer;
  };
  // Each value fails as an unsigned 64-bit integer: a sign, a leading space, an exponent, and a
  // number above 18446744073709551615. These refusals must leave the upload usable, since the same
  // id takes the real chunks afterwards.
  for (const auto& c : std::vector<Case>{{"", invalidOffset + "missing required key offset"},
                                         {"-100", invalidOffset + "invalid type: string, expected u64"},
                                         {" 100", invalidOffset + "invalid type: string, expected u64"},
                                         {"1e2", invalidOffset + "invalid type: string, expected u64"},
                                         {"99999999999999999999", invalidOffset + "invalid type: string, expected u64"}}) {
    EXPECT_EQ(chunk(c.offset, "0").second, c.answer) << c.offset;
  }
  // The last chunk overtakes the two before it; the body is whole with the third.
  EXPECT_EQ(chunk("200", "1"), std::make_pair(200, std::string("true")));
  EXPECT_EQ(chunk("100", "0"), std::make_pair(200, std::string("true")));
  EXPECT_EQ(chunk("0", "0"), std::make_pair(200, std::string("true")));
  // Even an empty chunk at the very end is refused now: the completed body no longer accepts
  // chunks under this id.
  EXPECT_EQ(chunk("300", "1", 0).second, "The resource id " + rid + " is invalid.");
}

TEST(HttpFamilyBodyStream, OneStreamPerBodyAndCreditOnlyAsAByteCount) {
  HttpHarness h;
  // A data: URL gives a complete response without a network, with "hi" as its body.
  auto [status, rid] = h.call("plugin%3Ahttp%7Cfetch", R"({"clientConfig":{"method":"GET","url":"data:text/plain,hi","headers":[]}})");
  ASSERT_EQ(status, 200) << rid;
  auto [sent, head] = h.call("plugin%3Ahttp%7Cfetch_send", R"({"rid":)" + rid + "}");
  ASSERT_EQ(sent, 200) << head;
  // The body commands take the id found inside the send reply, not the one that fetch returned.
  std::string body = std::to_string(nlohmann::json::parse(head)["rid"].get<std::uint32_t>());
  const std::string credit = "plugin%3Ahttp%7Cfetch_body_credit";
  const std::string refusal = "invalid args `received` for command `plugin:http|fetch_body_credit`: ";
  struct Case {
    std::string received;
    std::pair<int, std::string> answer;
  };
  // Each text is pasted in after the rid, so the empty one leaves the key out. A credit of 10 is
  // accepted although the body has only two bytes.
  for (const auto& c : std::vector<Case>{{"", {400, refusal + "missing required key received"}},
                                         {R"(,"received":-1)", {400, refusal + "expected a byte count"}},
                                         {R"(,"received":1.5)", {400, refusal + "expected a byte count"}},
                                         {R"(,"received":"10")", {400, refusal + "expected a byte count"}},
                                         {R"(,"received":10)", {200, "null"}}}) {
    EXPECT_EQ(h.call(credit, R"({"rid":)" + body + c.received + "}"), c.answer) << c.received;
  }
  EXPECT_EQ(h.call("plugin%3Ahttp%7Cfetch_body_stream", R"({"rid":)" + body + "}"), std::make_pair(200, std::string("hi")));
  EXPECT_EQ(h.call("plugin%3Ahttp%7Cfetch_body_stream", R"({"rid":)" + body + "}"),
            std::make_pair(400, std::string("the response body is already streamed")));
  // An id that names no resource gets the general refusal, not the one for a body already
  // streamed.
  EXPECT_EQ(h.call("plugin%3Ahttp%7Cfetch_body_stream", R"({"rid":4000000})").second, "The resource id 4000000 is invalid.");
}

}  // namespace velmora::families
