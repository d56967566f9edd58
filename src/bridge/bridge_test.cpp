/*
 * Exercises dispatch() directly, without a scheme request: the harness builds a Call whose sink
 * fills a promise and returns the Reply. The cases cover the order of the checks, the exact
 * refusal texts, the start script, the built-in resource and event commands, and the parsing of
 * channel ids.
 */
#include "bridge/bridge.h"

#include <gtest/gtest.h>

#include <future>

using namespace velmora;
using namespace velmora::bridge;

namespace {

// Each command ends in a different way: a JSON value, a text, an exception, no answer at all, or
// false for an unknown name.
class EchoFamily final : public shell::CommandFamily {
 public:
  std::string_view name() const override { return "echo"; }
  bool invoke(std::string_view command, const CallPtr& call) override {
    if (command == "number") {
      // A missing or mistyped "value" throws InvalidArgs from arg(), which dispatch() turns into
      // the rejection text.
      call->resolve(call->arg<int>("value") + 1);
      return true;
    }
    if (command == "text") {
      call->resolveText(call->arg<std::string>("value"));
      return true;
    }
    if (command == "throws") throw std::runtime_error("broken on purpose");
    if (command == "forgets") return true;  // never settles: the call must still answer
    return false;
  }
};

struct Harness {
  config::Context context = config::generateContext(nullptr);
  std::unique_ptr<Bridge> bridge;

  // The built-in families are added afterwards because their constructors need the finished
  // bridge. The default access check is empty, which grants every command.
  explicit Harness(AccessCheck access = {}) {
    std::vector<std::unique_ptr<shell::CommandFamily>> families;
    families.push_back(std::make_unique<EchoFamily>());
    bridge = std::make_unique<Bridge>("0123456789abcdefghij", context, std::move(access), std::move(families));
    addBuiltinFamilies(*bridge);
  }

  Reply call(const std::string& command, json args, std::optional<std::string> key = "0123456789abcdefghij") {
    // Declared outside the inner block because the sink refers to it and may run as late as the
    // call's destructor.
    std::promise<Reply> done;
    auto fut = done.get_future();
    {
      auto c = std::make_shared<Call>(command, std::move(args), std::nullopt, std::vector<std::pair<std::string, std::string>>{},
                                      [&done](Reply r) { done.set_value(std::move(r)); });
      // Leaving this block drops the last reference to a call that nobody kept. For "forgets" that
      // makes ~Call() answer; if c were still alive, the get() below would wait forever.
      bridge->dispatch(command, key, c);
    }
    return fut.get();
  }
};

}  // namespace

TEST(Bridge, RefusalsCarryTheirTexts) {
  // Lets "plugin:nosuch|thing" through so that the family lookup itself fails, while
  // "plugin:fs|remove" is stopped before any lookup.
  Harness h([](const std::string& cmd) -> std::optional<std::string> {
    if (cmd.rfind("plugin:echo|", 0) == 0 || cmd.rfind("plugin:resources|", 0) == 0 || cmd == "plugin:nosuch|thing")
      return std::nullopt;
    return "Command " + cmd + " not allowed by ACL";
  });
  struct Case {
    std::string command;
    json args;
    std::optional<std::string> key;
    Reply::Kind kind;
    std::string text;
  };
  const std::string good = "0123456789abcdefghij";
  // The wrong key has the right length and differs in its last character, so it gets past the size
  // test to the byte comparison. Empty braces make a null args value, which Call replaces with an
  // empty object.
  const Case cases[] = {
      {"plugin:echo|text", {{"value", "hi"}}, good, Reply::Kind::Text, "hi"},
      {"plugin:echo|nope", {}, good, Reply::Kind::Error, "Command plugin:echo|nope not found"},
      {"plugin:nosuch|thing", {}, good, Reply::Kind::Error, "Command plugin:nosuch|thing not found"},
      {"plugin:fs|remove", {}, good, Reply::Kind::Error, "Command plugin:fs|remove not allowed by ACL"},
      {"plugin:echo|text", {{"value", "hi"}}, "0123456789abcdefghiX", Reply::Kind::Error, "invalid invoke key"},
      {"plugin:echo|text", {{"value", "hi"}}, std::nullopt, Reply::Kind::Error, "invalid invoke key"},
      {"plugin:echo|number", json::object(), good, Reply::Kind::Error,
       "invalid args `value` for command `plugin:echo|number`: missing required key value"},
      {"plugin:echo|number", {{"value", "seven"}}, good, Reply::Kind::Error,
       "invalid args `value` for command `plugin:echo|number`: invalid type: string, expected an integer"},
      {"plugin:echo|throws", {}, good, Reply::Kind::Error, "broken on purpose"},
      {"plugin:echo|forgets", {}, good, Reply::Kind::Error, "command plugin:echo|forgets ended without an answer"},
      {"plugin:resources|close", {{"rid", 99}}, good, Reply::Kind::Error, "The resource id 99 is invalid."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Reply r = h.call(c.command, c.args, c.key);
    EXPECT_EQ(r.kind, c.kind);
    // Only Text and Error replies carry a text; for other kinds an empty string is compared.
    EXPECT_EQ(c.kind == Reply::Kind::Text || c.kind == Reply::Kind::Error ? r.text : "", c.text);
    EXPECT_EQ(r.text.find(good), std::string::npos) << "a refusal must never carry the key";
  }
  EXPECT_EQ(h.call("plugin:echo|number", {{"value", 41}}).value, 42);
}

TEST(Bridge, StartScriptCarriesTheKeyAsAJsonString) {
  Harness h;
  std::string script = h.bridge->startScript();
  // The expected ending shows the key in quotes, as the argument of the script's closing call.
  EXPECT_NE(script.find("})(\"0123456789abcdefghij\");"), std::string::npos);
  EXPECT_EQ(script.find("__INVOKE_KEY__"), std::string::npos);
}

TEST(Bridge, ResourcesCloseOnceAndEventsListenAndUnlisten) {
  Harness h;
  auto rid = h.bridge->resources().add(std::make_shared<int>(5));
  EXPECT_EQ(*h.bridge->resources().get<int>(rid), 5);
  EXPECT_EQ(h.call("plugin:resources|close", {{"rid", rid}}).kind, Reply::Kind::Json);
  // The first close removed the id, so the second must be rejected like one that never existed.
  EXPECT_EQ(h.call("plugin:resources|close", {{"rid", rid}}).text, "The resource id " + std::to_string(rid) + " is invalid.");

  Reply id = h.call("plugin:event|listen", {{"event", "window://drag-drop"}, {"handler", 7}});
  ASSERT_EQ(id.kind, Reply::Kind::Json);
  EXPECT_TRUE(id.value.is_number_unsigned());
  EXPECT_EQ(h.call("plugin:event|unlisten", {{"event", "window://drag-drop"}, {"eventId", id.value}}).kind, Reply::Kind::Json);
  // The space and the exclamation mark both fail the name check, so nothing is registered.
  EXPECT_EQ(h.call("plugin:event|listen", {{"event", "bad name!"}, {"handler", 7}}).kind, Reply::Kind::Error);
}

TEST(Channel, ParsesOnlyItsOwnForm) {
  EXPECT_EQ(Channel::parseId("__CHANNEL__:12"), 12u);
  // The cases are no digits, trailing text, a wrong prefix, a bare number, and a value above
  // 4294967295, the largest 32-bit id.
  for (const json& bad : {json("__CHANNEL__:"), json("__CHANNEL__:1x"), json("CHANNEL:1"), json(12), json("__CHANNEL__:99999999999")})
    EXPECT_FALSE(Channel::parseId(bad).has_value()) << bad.dump();
}
