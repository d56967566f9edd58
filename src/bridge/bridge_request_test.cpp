// Who may call: the bridge's own checks on the web view's requests, and deliveries that end
// with the document they were meant for.
#include <glib.h>
#include <gtest/gtest.h>

#include "bridge/bridge.h"
#include "bridge/test_request.h"
#include "common/bounded_json.h"

using namespace velmora;
using namespace velmora::bridge;
using bridge::testing::FakeRequest;

namespace {

constexpr const char* kKey = "0123456789abcdefghij";

// Counts the calls that reached it: a refused request must run nothing.
class CountingFamily final : public shell::CommandFamily {
 public:
  // Holds a reference to the harness's counter, because the bridge takes ownership of the family
  // and the test still has to read the count.
  explicit CountingFamily(int& ran) : ran_(ran) {}
  std::string_view name() const override { return "count"; }
  bool invoke(std::string_view command, const CallPtr& call) override {
    if (command != "run") return false;
    ++ran_;
    // The reply echoes "n", so a body of {"n":7} must come back as 7, which shows that the
    // arguments arrived; without "n" it is 0.
    call->resolve(call->args().value("n", 0));
    return true;
  }

 private:
  int& ran_;
};

// Records scripts instead of running them, so a test can count the deliveries that got through.
class FakeWindow final : public platform::WebWindow {
 public:
  void evaluateScript(const std::string& source) override { scripts.push_back(source); }
  int scaleFactor() const override { return 1; }
  bool showsPageDocument() const override { return showsPage; }
  void requestClose() override {}
  void finishPage(std::function<void()> then) override { then(); }
  int runLoop() override { return 0; }
  std::vector<std::string> scripts;
  // Tests clear this to stand for a view that shows something other than the page.
  bool showsPage = true;
};

// context and ran are declared before bridge and so destroyed after it: the bridge refers to the
// first, its family to the second.
struct Harness {
  config::Context context = config::generateContext(nullptr);
  int ran = 0;
  std::unique_ptr<Bridge> bridge;
  Harness() {
    std::vector<std::unique_ptr<shell::CommandFamily>> families;
    families.push_back(std::make_unique<CountingFamily>(ran));
    // The null access check lets dispatch() grant every command, so a refusal here comes from the
    // request checks.
    bridge = std::make_unique<Bridge>(kKey, context, nullptr, std::move(families));
  }
  // The answer can be read right after handle(), because CountingFamily settles within invoke().
  std::pair<int, std::string> send(std::string method, std::string path, platform::Headers headers, std::string body,
                                   bool fromPage = true) {
    auto request = std::make_shared<FakeRequest>(std::move(method), std::move(path), std::move(headers), std::move(body), fromPage);
    bridge->handle(request);
    return request->answer();
  }
};

// FALSE keeps each iteration from blocking, so the loop ends when nothing is ready. Deliveries are
// only posted, so a test must drain before it looks at window.scripts.
void drainMainLoop() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

}  // namespace

// The key is correct in every case, so each refusal is due to the method, the path, the origin or
// the referrer.
TEST(BridgeRequests, ServesOnlyThePagesOwnCalls) {
  const std::string path = "/__bridge/invoke/plugin%3Acount%7Crun";
  const platform::Headers json = {{"velmora-invoke-key", kKey}, {"content-type", "application/json"}};
  // Appends rather than replaces, which is how the "two origins" case gets a repeated header.
  auto with = [&](platform::Headers extra) {
    platform::Headers h = json;
    h.insert(h.end(), extra.begin(), extra.end());
    return h;
  };
  struct Case {
    const char* name;
    std::string method, path;
    platform::Headers headers;
    bool fromPage;
    bool served;
  };
  // Several cases differ from a served one in a single point. The data: frame has a page referrer,
  // so its Origin must outweigh it; "another view or address" has good headers and only fromPage
  // is false.
  const Case cases[] = {
      {"same-origin call of the page", "POST", path, with({{"referer", "velmora://localhost/canvas/x"}}), true, true},
      {"origin named", "POST", path, with({{"origin", "velmora://localhost"}}), true, true},
      {"data: or sandboxed frame", "POST", path, with({{"origin", "null"}, {"referer", "velmora://localhost/"}}), true, false},
      {"loopback http frame", "POST", path, with({{"origin", "http://127.0.0.1:8080"}}), true, false},
      {"origin with a path", "POST", path, with({{"origin", "velmora://localhost/"}}), true, false},
      {"two origins", "POST", path, with({{"origin", "velmora://localhost"}, {"origin", "null"}}), true, false},
      {"neither origin nor referrer", "POST", path, json, true, false},
      {"foreign referrer", "POST", path, with({{"referer", "http://127.0.0.1:8080/x"}}), true, false},
      {"look-alike referrer", "POST", path, with({{"referer", "velmora://localhost.evil/"}}), true, false},
      {"preflight", "OPTIONS", path, with({{"origin", "http://127.0.0.1:8080"}, {"access-control-request-method", "POST"}}), true, false},
      {"GET", "GET", path, with({{"referer", "velmora://localhost/"}}), true, false},
      {"another view or address", "POST", path, with({{"referer", "velmora://localhost/"}}), false, false},
      {"malformed escape", "POST", path + "%G1", with({{"referer", "velmora://localhost/"}}), true, false},
      {"cut escape", "POST", "/__bridge/invoke/plugin%3Acount%7Crun%4", with({{"referer", "velmora://localhost/"}}), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for each case starts ran at 0, so the counts below belong to this request
    // alone.
    Harness h;
    auto [status, body] = h.send(c.method, c.path, c.headers, R"({"n":7})", c.fromPage);
    if (c.served) {
      EXPECT_EQ(status, 200);
      EXPECT_EQ(body, "7");
      EXPECT_EQ(h.ran, 1);
    } else {
      EXPECT_EQ(status, 400);
      // Every cause gets the same text, so the caller cannot tell which check refused it.
      EXPECT_EQ(body, Bridge::kRefusal);
      EXPECT_EQ(h.ran, 0);
    }
  }
}

TEST(BridgeRequests, RefusesArgumentsNestedBeyondTheLimitBeforeAnythingRuns) {
  struct Case {
    int depth;  // of the whole argument document
    bool served;
  };
  // Depth 2 gives {"n":7,"deep":[]}, the object and one array. The cases step over the limit one
  // level at a time, then go far beyond it, where a parser recursing without a bound could exhaust
  // the stack.
  const Case cases[] = {{2, true}, {kMaxJsonDepth - 1, true}, {kMaxJsonDepth, true}, {kMaxJsonDepth + 1, false}, {100000, false},
                        {200000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    Harness h;
    // {"n":7,"deep":[[...]]}: the object is one level, the arrays the rest.
    std::string body = R"({"n":7,"deep":)" + std::string(c.depth - 1, '[') + std::string(c.depth - 1, ']') + "}";
    auto [status, text] = h.send("POST", "/__bridge/invoke/plugin%3Acount%7Crun",
                                 {{"velmora-invoke-key", kKey}, {"content-type", "application/json"}, {"referer", "velmora://localhost/"}},
                                 body);
    if (c.served) {
      EXPECT_EQ(status, 200);
      EXPECT_EQ(h.ran, 1);
    } else {
      // The text names `deep`, the top-level key holding the nesting, and ran stays 0 because
      // handle() answers before it dispatches.
      EXPECT_EQ(text, "invalid args `deep` for command `plugin:count|run`: nested more than 256 levels deep");
      EXPECT_EQ(h.ran, 0);
    }
  }
}

TEST(BridgeDeliveries, EndWithTheirDocumentAndWhileThePageIsNotShown) {
  Harness h;
  FakeWindow window;
  h.bridge->setWindow(&window);
  Channel channel(*h.bridge, 5);
  channel.send({{"n", 0}});
  drainMainLoop();
  ASSERT_EQ(window.scripts.size(), 1u);
  EXPECT_NE(window.scripts[0].find("__VELMORA_DELIVER__(5,"), std::string::npos);

  // Queued before a navigation, run after it: dropped; later messages of the old document too.
  channel.send({{"n", 1}});
  // Must come before the drain: the script for n = 1 is already queued, and the document number is
  // compared only when it runs.
  h.bridge->documentChanged();
  channel.send({{"n", 2}});
  channel.end();
  drainMainLoop();
  EXPECT_EQ(window.scripts.size(), 1u);

  // The new document's own channel works, until the view shows anything but the page.
  Channel fresh(*h.bridge, 5);
  fresh.send({{"n", 0}});
  drainMainLoop();
  EXPECT_EQ(window.scripts.size(), 2u);
  window.showsPage = false;
  fresh.send({{"n", 1}});
  drainMainLoop();
  EXPECT_EQ(window.scripts.size(), 2u);

  // A navigation empties the listener table.
  window.showsPage = true;
  h.bridge->listen("window://drag-drop", 9);
  h.bridge->documentChanged();
  h.bridge->emit("window://drag-drop", {{"paths", {"/x"}}});
  drainMainLoop();
  EXPECT_EQ(window.scripts.size(), 2u);
  // window is declared after h and is destroyed first, so the bridge must let go of its pointer
  // before that.
  h.bridge->setWindow(nullptr);
}
