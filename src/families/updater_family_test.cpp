// The updater family's lifetimes against the loopback test server: a window closed in the
// middle of a download, and two installs asked for at once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <future>
#include <thread>

#include "bridge/host.h"
#include "families/families.h"
#include "server_kit.h"
#include "updater/test_support.h"

namespace velmora::families {
namespace {

using namespace std::chrono_literals;
using updater::testing::MinisignKey;
using updater::testing::TempDir;
constexpr const char* kManifest = "/downloads/velmora-canvas/latest.json";

// Counts what reaches the page, and what would reach it after the family is gone.
class RecordingHost final : public bridge::Host {
 public:
  bridge::ResourceTable& resources() override { return table_; }
  std::uint64_t document() const override { return 1; }
  // Runs on the family's download thread while the test reads the counters, hence the atomics.
  void deliver(std::uint64_t, std::uint32_t, nlohmann::json) override {
    ++delivered;
    if (familyGone) ++afterGone;
  }
  void emit(const std::string&, nlohmann::json) override {}
  int scaleFactor() override { return 1; }
  void requestWindowClose() override {}
  const config::Context& context() const override { return context_; }

  config::Context context_ = config::generateContext(nullptr);
  std::atomic<int> delivered{0}, afterGone{0};
  std::atomic<bool> familyGone{false};

 private:
  bridge::ResourceTable table_;
};

struct Reply {
  bool ok;
  nlohmann::json value;
  std::string text;
};

// Runs a command and gives its answer as a future. The reply callback owns the promise, so a call
// dropped without an answer also makes the future ready, with a broken promise that get() would
// throw.
std::future<Reply> invoke(shell::CommandFamily& family, const std::string& command, nlohmann::json args) {
  auto promise = std::make_shared<std::promise<Reply>>();
  auto future = promise->get_future();
  auto call = std::make_shared<bridge::Call>("plugin:updater|" + command, std::move(args), std::nullopt,
                                             std::vector<std::pair<std::string, std::string>>{}, [promise](bridge::Reply r) {
                                               promise->set_value({r.kind != bridge::Reply::Kind::Error, r.value, r.text});
                                             });
  family.invoke(command, call);
  return future;
}

class UpdaterFamilyLifetime : public ::testing::Test {
 protected:
  void SetUp() override {
    kit = std::make_unique<testkit::ServerKit>(testkit::ServerKit::Options{.origins = 1, .proxy = false, .plainHttp = false});
    // Set before a test attaches its family, because attach() copies the extra CA path once.
    setenv("VELMORA_TEST_CA_FILE", kit->caFile().c_str(), 1);
    setenv("TMPDIR", tmp.path().c_str(), 1);
    key = std::make_unique<MinisignKey>(keys);
  }

  // Offers `installer`, served by `answer` (the installer's bytes are what it sends).
  std::unique_ptr<shell::CommandFamily> offer(const std::string& installer, nlohmann::json answer) {
    // The signature covers the `installer` text, so an install succeeds only if `answer` sends
    // exactly those bytes. The configuration has to be in place before attach(), which parses it a
    // single time.
    kit->addRoute({{"path", "/setup"}, {"answer", std::move(answer)}});
    kit->addRoute({{"path", kManifest},
                   {"answer", {{"json", {{"version", "9.0.0"}, {"url", kit->url("/setup")}, {"signature", key->sign(installer)}}}}}});
    host.context_.config.plugins["updater"] = {{"endpoints", {kit->url(kManifest)}}, {"pubkey", key->pubkeyBase64()}};
    auto family = makeUpdaterFamily();
    family->attach(host);
    return family;
  }

  // Waits for the check to answer and returns the id of the offer.
  std::uint32_t check(shell::CommandFamily& family) {
    Reply r = invoke(family, "check", {{"timeout", 20000}}).get();
    EXPECT_TRUE(r.ok) << r.text;
    return r.value.value("rid", 0u);
  }

  TempDir tmp, keys;
  std::unique_ptr<MinisignKey> key;
  std::unique_ptr<testkit::ServerKit> kit;
  // The tests hold the family in a local variable, so it ends before this host that its threads
  // use.
  RecordingHost host;
};

}  // namespace

TEST_F(UpdaterFamilyLifetime, ClosingTheWindowMidDownloadEndsItsThreadAndSaysNothingMore) {
  // 64 MiB in 16 KiB chunks is 4096 chunks, and at 20 ms each they take about 82 seconds, so the
  // transfer is still running when the family goes.
  auto family = offer("never downloaded whole", {{"generate", {{"size", 64 << 20}, {"chunkSize", 16384}, {"chunkDelayMs", 20}}}});
  const std::uint32_t rid = check(*family);
  auto pending = invoke(*family, "download_and_install", {{"onEvent", "__CHANNEL__:3"}, {"rid", rid}, {"timeout", 600000}});
  // Waits at most five seconds. The started event is sent once, so three deliveries show that
  // progress is coming in as well.
  for (int i = 0; i < 500 && host.delivered < 3; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_GE(host.delivered, 3) << "the download never started";

  family.reset();  // what the window's close does to the families
  // Raised only after the destructor has returned, so deliveries made while it was joining do not
  // count against it.
  host.familyGone = true;
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(host.afterGone, 0);
  // No answer is sent after closing, so the future is ready because the ended thread let go of the
  // call and its promise.
  EXPECT_EQ(pending.wait_for(0s), std::future_status::ready) << "the download thread outlived its family";
}

TEST_F(UpdaterFamilyLifetime, TwoInstallsAtOnceStartOneInstaller) {
  const auto record = tmp / "started.txt";
  // The script appends, so each start leaves a line of its own and a second installer would show
  // in the file.
  const std::string installer = "#!/bin/sh\necho started >> '" + record.string() + "'\n";
  auto family = offer(installer, {{"chunks", {installer.substr(0, 10), installer.substr(10)}}, {"chunkDelayMs", 400}});
  const std::uint32_t rid = check(*family);
  nlohmann::json args = {{"onEvent", "__CHANNEL__:3"}, {"rid", rid}, {"timeout", 600000}, {"restartAfterInstall", true}};
  auto first = invoke(*family, "download_and_install", args);
  // The first call marked the install as running before its invoke() returned, so this refusal
  // does not depend on thread timing.
  auto second = invoke(*family, "download_and_install", args);
  Reply refused = second.get();
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.text, "an update is already being downloaded and installed");
  for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i) std::this_thread::sleep_for(10ms);
  // Leaves time for a second installer to write its line. `first` is not waited for, as a launched
  // install sends no answer.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(updater::testing::readFile(record), "started\n");
}

}  // namespace velmora::families
