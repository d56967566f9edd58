#include "bridge/secret_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <utility>
#include <unistd.h>

#include "bridge/bridge.h"
#include "bridge/secret_family.h"

using namespace velmora::bridge;

namespace {

// A keyring that can go away and come back, and can hang in a prompt until cancelled.
class FakeKeyring final : public SecretBackend {
 public:
  std::map<std::string, std::string> items;
  bool answering = true;
  std::vector<std::string> calls;

  bool store(const std::string& name, const std::string& value) override {
    if (!enter("store " + name)) return false;
    items[name] = value;
    return true;
  }
  bool lookup(const std::string& name, std::optional<std::string>& value) override {
    if (!enter("lookup " + name)) return false;
    auto it = items.find(name);
    value = it == items.end() ? std::nullopt : std::optional<std::string>(it->second);
    return true;
  }
  bool clear(const std::string& name) override {
    if (!enter("clear " + name)) return false;
    items.erase(name);
    return true;
  }
  void cancel() override {
    {
      std::lock_guard lock(mu);
      cancelled = true;
      cv.notify_all();
    }
    if (onCancel) onCancel();
  }
  // Runs as the cancelled call returns: what the keyring thread does next, at the worst moment.
  std::function<void()> onCancel;
  // The next call's prompt is dismissed by the user (libsecret then answers as if nothing was found).
  bool dismissNext = false;
  bool promptDismissed() override { return std::exchange(dismissedNow, false); }
  void hangNextCall() {
    std::lock_guard lock(mu);
    hang = true;
    cancelled = false;
  }
  void waitUntilHanging() {
    std::unique_lock lock(mu);
    cv.wait(lock, [this] { return hanging; });
  }

 private:
  bool dismissedNow = false;
  bool enter(std::string call) {
    calls.push_back(std::move(call));
    if (std::exchange(dismissNext, false)) {
      dismissedNow = true;
      return true;
    }
    std::unique_lock lock(mu);
    if (hang) {
      hang = false;
      hanging = true;
      cv.notify_all();
      cv.wait(lock, [this] { return cancelled; });
      hanging = false;
      return false;  // a prompt given up
    }
    return answering;
  }
  std::mutex mu;
  std::condition_variable cv;
  bool hang = false, hanging = false, cancelled = false;
};

struct Harness {
  FakeKeyring* keyring;
  SecretStore store;
  Harness() : Harness(std::make_unique<FakeKeyring>()) {}
  explicit Harness(std::unique_ptr<FakeKeyring> k) : keyring(k.get()), store(std::move(k)) {}
  SecretAnswer run(SecretOp op, const std::string& name, std::optional<std::string> value = std::nullopt) {
    return store.run(op, name, std::move(value), store.ticket());
  }
};

const std::string kSession = "velmora_canvas_session";

}  // namespace

TEST(SecretStore, EveryCallTriesTheKeyringAgainAfterAFailure) {
  Harness h;
  h.keyring->answering = false;
  EXPECT_FALSE(h.run(SecretOp::set, kSession, "first").persistent);
  EXPECT_EQ(h.run(SecretOp::get, kSession).value, "first");  // meanwhile from memory
  h.keyring->answering = true;
  EXPECT_TRUE(h.run(SecretOp::set, kSession, "second").persistent);
  EXPECT_EQ(h.keyring->items[kSession], "second");
  EXPECT_FALSE(h.store.hasPending());
  auto got = h.run(SecretOp::get, kSession);
  EXPECT_TRUE(got.persistent);
  EXPECT_EQ(got.value, "second");
}

TEST(SecretStore, ADeleteMadeWhileTheKeyringWasAwayIsCarriedOutBeforeTheNextRead) {
  Harness h;
  h.keyring->items[kSession] = "signed in";
  h.keyring->answering = false;
  EXPECT_FALSE(h.run(SecretOp::remove, kSession).persistent);
  EXPECT_EQ(h.run(SecretOp::get, kSession).value, std::nullopt);  // not the old session from anywhere
  EXPECT_TRUE(h.store.hasPending());
  h.keyring->answering = true;
  h.keyring->calls.clear();
  auto got = h.run(SecretOp::get, kSession);
  EXPECT_EQ(got.value, std::nullopt);
  EXPECT_TRUE(got.persistent);
  EXPECT_EQ(h.keyring->calls, (std::vector<std::string>{"clear " + kSession, "lookup " + kSession}));
  EXPECT_FALSE(h.keyring->items.count(kSession));
}

TEST(SecretStore, WaitingChangesReachTheKeyringWithoutAnotherCall) {
  Harness h;
  h.keyring->items[kSession] = "signed in";
  h.keyring->answering = false;
  h.run(SecretOp::remove, kSession);
  h.run(SecretOp::set, "velmora_canvas_webdav_password", "pw");
  EXPECT_FALSE(h.store.carryPending(true));
  h.keyring->answering = true;
  // The retry between calls carries the delete; the write waits for the next call.
  EXPECT_TRUE(h.store.carryPending(true));
  EXPECT_TRUE(h.keyring->items.empty());
  EXPECT_FALSE(h.store.hasPending(true));
  EXPECT_TRUE(h.store.hasPending());
  EXPECT_TRUE(h.store.carryPending());
  EXPECT_EQ(h.keyring->items, (std::map<std::string, std::string>{{"velmora_canvas_webdav_password", "pw"}}));
  EXPECT_FALSE(h.store.hasPending());
}

TEST(SecretStore, ContinuingWithoutTheKeyringAnswersAtOnceAndKeepsTheValueForThisRun) {
  Harness h;
  h.keyring->hangNextCall();
  auto waiting = std::async(std::launch::async, [&] { return h.run(SecretOp::set, kSession, "new session"); });
  h.keyring->waitUntilHanging();
  // The page gives up waiting: the value is kept in memory and the prompt is withdrawn.
  EXPECT_FALSE(h.store.runInMemory(SecretOp::set, kSession, "new session", h.store.ticket()).persistent);
  EXPECT_FALSE(waiting.get().persistent);
  EXPECT_FALSE(h.store.hasPending());  // not saved: the user chose this run only
  EXPECT_FALSE(h.keyring->items.count(kSession));
  auto got = h.run(SecretOp::get, kSession);
  EXPECT_EQ(got.value, "new session");
  EXPECT_FALSE(got.persistent);
}

TEST(SecretStore, AfterGoingOnWithoutTheKeyringOnlyDeletesAskItAgainThisRun) {
  Harness h;
  h.keyring->items[kSession] = "old session";
  h.keyring->hangNextCall();
  auto waiting = std::async(std::launch::async, [&] { return h.run(SecretOp::get, kSession); });
  h.keyring->waitUntilHanging();
  h.store.runInMemory(SecretOp::set, "velmora_canvas_webdav_password", "pw", h.store.ticket());
  waiting.get();
  h.keyring->calls.clear();
  // A canvas opening later reads and writes: no prompt comes back for them.
  EXPECT_FALSE(h.run(SecretOp::set, "velmora_canvas_agent_token", "token").persistent);
  auto got = h.run(SecretOp::get, "velmora_canvas_webdav_password");
  EXPECT_EQ(got.value, "pw");
  EXPECT_FALSE(got.persistent);
  EXPECT_EQ(h.run(SecretOp::get, "velmora_canvas_agent_token").value, "token");
  EXPECT_EQ(h.keyring->calls, std::vector<std::string>{});
  // Signing out still removes the saved session, which needs no unlocking.
  h.run(SecretOp::remove, kSession);
  EXPECT_EQ(h.keyring->calls, std::vector<std::string>{"clear " + kSession});
  EXPECT_FALSE(h.keyring->items.count(kSession));
  EXPECT_FALSE(h.store.hasPending());
}

TEST(SecretStore, ACallTheKeyringThreadTakesTheMomentTheWaitIsGivenUpStaysInMemory) {
  Harness h;
  h.keyring->hangNextCall();
  auto waiting = std::async(std::launch::async, [&] { return h.run(SecretOp::set, kSession, "new session"); });
  h.keyring->waitUntilHanging();
  std::optional<SecretAnswer> next;
  h.keyring->onCancel = [&] { next = h.run(SecretOp::get, "velmora_canvas_webdav_password"); };
  h.keyring->calls.clear();
  h.store.runInMemory(SecretOp::set, kSession, "new session", h.store.ticket());
  waiting.get();
  ASSERT_TRUE(next.has_value());
  EXPECT_FALSE(next->persistent);
  // A read sent to a locked keyring would wait in its prompt, and every later call behind it.
  EXPECT_EQ(h.keyring->calls, std::vector<std::string>{});
}

TEST(SecretStore, APromptTheUserDismissedIsNotAskedAgainThisRun) {
  Harness h;
  h.keyring->dismissNext = true;
  auto first = h.run(SecretOp::get, kSession);
  EXPECT_EQ(first.value, std::nullopt);
  EXPECT_FALSE(first.persistent);  // the page says once that sign-in is kept for this run
  h.keyring->calls.clear();
  EXPECT_FALSE(h.run(SecretOp::set, kSession, "new session").persistent);
  EXPECT_EQ(h.run(SecretOp::get, kSession).value, "new session");
  EXPECT_EQ(h.keyring->calls, std::vector<std::string>{});
  EXPECT_TRUE(h.store.carryPending(true));  // the retries between calls ask nothing either
  EXPECT_EQ(h.keyring->calls, std::vector<std::string>{});
}

TEST(SecretStore, AnEarlierCallFinishingLateDoesNotUndoALaterOne) {
  Harness h;
  auto early = h.store.ticket();
  auto late = h.store.ticket();
  h.store.runInMemory(SecretOp::remove, kSession, std::nullopt, late);
  h.keyring->answering = false;
  h.store.run(SecretOp::set, kSession, "stale", early);
  EXPECT_EQ(h.run(SecretOp::get, kSession).value, std::nullopt);
  h.keyring->answering = true;
  EXPECT_TRUE(h.store.carryPending());
  EXPECT_FALSE(h.keyring->items.count(kSession));
}

// Without a bus address GLib would start a bus of its own through dbus-launch (and a keyring
// behind it whose first prompt nobody sees): the backend fails at once instead.
TEST(SecretServiceBackend, WithoutASessionBusFailsAtOnceAndStartsNoBus) {
  auto dir = std::filesystem::temp_directory_path() / ("velmora-no-bus-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "bin");
  const auto launched = dir / "dbus-launch-ran";
  {
    std::ofstream fake(dir / "bin" / "dbus-launch");
    fake << "#!/bin/sh\ntouch '" << launched.string() << "'\nexit 1\n";
  }
  std::filesystem::permissions(dir / "bin" / "dbus-launch", std::filesystem::perms::owner_all);
  const std::string path = (dir / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  setenv("PATH", path.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("DISPLAY", ":0", 1);

  auto backend = makeSecretServiceBackend("com.velmora.test.nobus");
  std::optional<std::string> value;
  EXPECT_FALSE(backend->store("velmora_canvas_session", "x"));
  EXPECT_FALSE(backend->lookup("velmora_canvas_session", value));
  EXPECT_FALSE(backend->clear("velmora_canvas_session"));
  EXPECT_FALSE(std::filesystem::exists(launched));
  std::filesystem::remove_all(dir);
}

// `make run` outside a desktop session starts a bus for the run and asks that no keyring be used.
TEST(SecretServiceBackend, LeavesTheKeyringAloneWhenTheRunSaysSo) {
  const auto dir = std::filesystem::temp_directory_path() / ("velmora-no-keyring-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  // An address nothing listens at: a backend that tried it would only fail after connecting.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "bus-nobody-runs").string()).c_str(), 1);
  setenv("VELMORA_NO_KEYRING", "1", 1);
  auto backend = makeSecretServiceBackend("com.velmora.test.nokeyring");
  unsetenv("VELMORA_NO_KEYRING");
  std::optional<std::string> value;
  EXPECT_FALSE(backend->present());
  EXPECT_FALSE(backend->lookup("velmora_canvas_session", value));
  EXPECT_FALSE(backend->store("velmora_canvas_session", "x"));
  EXPECT_TRUE(makeSecretServiceBackend("com.velmora.test.withkeyring")->present());
  std::filesystem::remove_all(dir);
}

// The page closes reads before plug-in code runs: from then on its document reads nothing, while
// sign-out and new passwords still reach the keyring; the next document reads again.
TEST(SecretFamily, ClosedReadsStayClosedForTheDocumentAndReopenWithTheNext) {
  auto owned = std::make_unique<FakeKeyring>();
  FakeKeyring* keyring = owned.get();
  keyring->items[kSession] = "signed in";
  const velmora::config::Context context = velmora::config::generateContext(nullptr);
  std::vector<std::unique_ptr<velmora::shell::CommandFamily>> families;
  families.push_back(makeSecretFamily(std::move(owned), nullptr));
  const std::string key = "0123456789abcdefghij";
  Bridge bridge(key, context, nullptr, std::move(families));
  bridge.attachFamilies();
  auto call = [&](const std::string& command, json args) {
    std::promise<Reply> done;
    auto answer = done.get_future();
    bridge.dispatch(command, key,
                    std::make_shared<Call>(command, std::move(args), std::nullopt, std::vector<std::pair<std::string, std::string>>{},
                                           [&done](Reply r) { done.set_value(std::move(r)); }));
    return answer.get();
  };
  const json session = {{"name", kSession}};
  EXPECT_EQ(call("plugin:secret|get", session).value["value"], "signed in");
  ASSERT_EQ(call("plugin:secret|close_reads", json::object()).kind, Reply::Kind::Json);

  struct Step {
    const char* command;
    json args;
    Reply::Kind kind;
  };
  const Step steps[] = {
      {"plugin:secret|get", session, Reply::Kind::Error},
      {"plugin:secret|get", {{"name", kSession}, {"memoryOnly", true}}, Reply::Kind::Error},
      {"plugin:secret|set", {{"name", kSession}, {"value", "renewed"}}, Reply::Kind::Json},
      {"plugin:secret|get", session, Reply::Kind::Error},
      {"plugin:secret|close_reads", json::object(), Reply::Kind::Json},
      {"plugin:secret|delete", session, Reply::Kind::Json},
      {"plugin:secret|get", {{"name", "velmora_canvas_webdav_password"}}, Reply::Kind::Error},
  };
  const std::size_t lookupsBefore = std::count(keyring->calls.begin(), keyring->calls.end(), "lookup " + kSession);
  for (const auto& step : steps) {
    Reply reply = call(step.command, step.args);
    EXPECT_EQ(reply.kind, step.kind) << step.command << " " << step.args.dump();
    if (reply.kind == Reply::Kind::Error) {
      EXPECT_EQ(reply.text, "secret reads are closed for this page");
    }
  }
  EXPECT_EQ(std::count(keyring->calls.begin(), keyring->calls.end(), "lookup " + kSession), lookupsBefore);
  EXPECT_EQ(keyring->items.count(kSession), 0u);  // the write and the delete both reached it

  bridge.documentChanged();
  EXPECT_TRUE(call("plugin:secret|get", session).value["value"].is_null());
  call("plugin:secret|set", {{"name", kSession}, {"value", "again"}});
  EXPECT_EQ(call("plugin:secret|get", session).value["value"], "again");
}
