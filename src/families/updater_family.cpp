// "plugin:updater|check" and "plugin:updater|download_and_install" over the updater core.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include "families.h"
#include "families/updater_http.h"
#include "lib/test_hooks.h"
#include "platform/web_window.h"
#include "updater/check.h"
#include "updater/download.h"
#include "updater/installer.h"

namespace velmora::families {
namespace {

std::mutex& hookMutex() {
  static std::mutex mu;
  return mu;
}
// Read or replace the returned hook only while holding hookMutex().
BeforeUpdateExit& beforeUpdateExitHook() {
  static BeforeUpdateExit hook;
  return hook;
}

// The running process's arguments without argv[0], as the installer passes them on.
std::vector<std::string> ownArguments() {
  // The kernel ends each argument with a NUL byte. "app\0--x\0\0" splits into "app", "--x" and an
  // empty argument, which is kept, and the result is {"--x", ""}.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  // An unreadable file gives no arguments at all, and erasing from an empty vector would be
  // undefined.
  if (!args.empty()) args.erase(args.begin());
  return args;
}

constexpr std::string_view kInstallRunningText = "an update is already being downloaded and installed";

// An offered update as the page holds it (a resource id).
struct PendingUpdate {
  updater::UpdateOffer offer;
  // Comes from the check that found the offer; the download reuses it, as that command reads no
  // proxy argument.
  std::string proxy;
};

// A missing or null "headers" means none; any other shape throws. Both commands call this before
// they start a thread, so the exception leaves through invoke(). Order and repeated names are
// kept.
updater::Headers headerPairs(const bridge::Call& call) {
  updater::Headers out;
  auto it = call.args().find("headers");
  if (it == call.args().end() || it->is_null()) return out;
  if (!it->is_array()) throw bridge::InvalidArgs("headers", "invalid type: " + std::string(it->type_name()) + ", expected a sequence");
  for (const auto& pair : *it) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      throw bridge::InvalidArgs("headers", "expected a list of [name, value] pairs");
    out.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return out;
}

// Commands read their arguments on the caller's thread, then do the network work on a thread from
// spawn() that answers the call itself. A check stores its offer as a resource, and
// download_and_install must be given that id. closing_ is the one signal that stops the threads,
// and the destructor joins them, which is why they may use `this` and its members freely.
class UpdaterFamily final : public shell::CommandFamily {
 public:
  // The window is gone: transfers stop, their threads end before the host they use does, and
  // what they would still have said to the page is dropped.
  ~UpdaterFamily() override {
    // Must be set before the joins: running transfers poll this flag and abort, so a join need not
    // wait for a whole download.
    closing_ = true;
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(threadsMu_);
      threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
  }

  std::string_view name() const override { return "updater"; }

  // Must run before any command, since the threads read host_ and the settings without a lock.
  // Settings that do not parse are not an error here: the text is kept, and each check is rejected
  // with it.
  void attach(bridge::Host& host) override {
    host_ = &host;
    const auto& plugins = host.context().config.plugins;
    auto parsed = updater::parseUpdaterSettings(plugins.is_object() && plugins.contains("updater") ? plugins["updater"] : nlohmann::json());
    if (parsed) {
      settings_ = parsed.value();
    } else {
      settingsError_ = parsed.error();
    }
    const shell::TestHooks& hooks = shell::testHooks();  // empty in a release build
    // Applied after the configuration is read, so a hook that is set wins over it.
    if (!hooks.updaterPubkey.empty()) settings_.pubkey = hooks.updaterPubkey;
    if (!hooks.updaterEndpoint.empty()) settings_.endpoints = {hooks.updaterEndpoint};
    extraCaFile_ = hooks.extraCaFile;
  }

  // True means the command belongs to this family, even if its answer is a rejection; false leaves
  // it unhandled.
  bool invoke(std::string_view command, const bridge::CallPtr& call) override {
    if (command == "check") return check(call), true;
    if (command == "download_and_install") return downloadAndInstall(call), true;
    return false;
  }

 private:
  void check(const bridge::CallPtr& call) {
    UpdaterHttpOptions http;
    http.timeoutMs = static_cast<long>(call->optArg<std::uint64_t>("timeout").value_or(30000));
    http.proxy = call->optArg<std::string>("proxy").value_or("");
    http.extraCaFile = extraCaFile_;
    updater::Headers headers = headerPairs(*call);
    updater::CheckOptions options;
    if (auto target = call->optArg<std::string>("target")) options.target.target = *target;
    options.allowDowngrades = call->optArg<bool>("allowDowngrades").value_or(false);
    if (!settingsError_.empty()) return call->reject(settingsError_);

    http.cancelled = &closing_;
    spawn([this, call, http, headers = std::move(headers), options] {
      const config::SemVer& current = host_->context().package.version;
      auto fetch = [&](const std::string& url, const updater::Headers& h) { return updaterGet(url, h, http); };
      auto result = updater::runCheck(settings_, current, fetch, options, headers);
      // Comes before the result is looked at, because a cancelled transfer comes back as an
      // ordinary error.
      if (closing_) return;  // nobody is left to answer
      if (!result) return call->reject(result.error());
      // Having no update to offer is a success with null, not a rejection.
      if (!result.value()) return call->resolve(nullptr);
      // Once this thread ends, the resource table holds the owning reference and updates_ only a
      // weak one. When the page closes the id, the offer is therefore gone for update() as well.
      auto pending = std::make_shared<PendingUpdate>(PendingUpdate{std::move(*result.value()), http.proxy});
      std::uint32_t rid = host_->resources().add(pending);
      {
        std::lock_guard lock(mu_);
        updates_[rid] = pending;
      }
      call->resolve(updater::updateMetadataJson(pending->offer, rid));
    });
  }

  // The update behind `rid`, while the page still holds it; nullptr for any other resource.
  std::shared_ptr<PendingUpdate> update(std::uint32_t rid) {
    std::lock_guard lock(mu_);
    auto it = updates_.find(rid);
    if (it == updates_.end()) return nullptr;
    auto held = it->second.lock();
    if (!held) updates_.erase(it);  // closed by the page
    return held;
  }

  void downloadAndInstall(const bridge::CallPtr& call) {
    auto channelId = bridge::Channel::parseId(call->args().value("onEvent", nlohmann::json()));
    if (!channelId) throw bridge::InvalidArgs("onEvent", "invalid type: expected a channel");
    auto rid = call->arg<std::uint32_t>("rid");
    UpdaterHttpOptions http;
    // Without a timeout from the page the download has no time limit, whereas a check gets 30
    // seconds.
    http.timeoutMs = static_cast<long>(call->optArg<std::uint64_t>("timeout").value_or(0));
    http.extraCaFile = extraCaFile_;
    const bool restart = call->optArg<bool>("restartAfterInstall").value_or(true);
    updater::Headers headers = headerPairs(*call);
    // This owning reference goes into the thread, so the page may close the id during the download
    // without taking the offer away.
    auto pending = update(rid);
    if (!pending) return call->reject(bridge::invalidResourceText(rid));
    http.proxy = pending->proxy;
    http.cancelled = &closing_;
    {
      // Tested and set under one lock, so of two simultaneous calls only one goes on. Once it is
      // set, a failure has to go through `fail`, or later installs stay refused.
      std::lock_guard lock(mu_);
      if (installing_) return call->reject(std::string(kInstallRunningText));
      installing_ = true;
    }
    auto channel = std::make_shared<bridge::Channel>(*host_, *channelId);

    spawn([this, call, channel, http, headers = std::move(headers), restart, pending] {
      // Only a failure lets another install start; after a launch the process is ending.
      auto fail = [this, &call](std::string text) {
        {
          // Cleared before the rejection is sent, so a page that retries at once is not told that
          // an install is still running.
          std::lock_guard lock(mu_);
          installing_ = false;
        }
        if (!closing_) call->reject(std::move(text));
      };
      const config::SemVer& current = host_->context().package.version;
      // The callbacks capture locals by reference, which works because updaterDownload() calls
      // them on this thread and returns before those locals end.
      DownloadSink sink;
      sink.started = [&](std::optional<std::uint64_t> length) {
        if (!closing_) channel->send(updater::downloadStartedEvent(length));
      };
      sink.chunk = [&](std::span<const std::uint8_t> chunk) {
        if (!closing_) channel->send(updater::downloadProgressEvent(chunk.size()));
      };
      auto bytes = updaterDownload(pending->offer.url, updater::downloadRequestHeaders(current, headers), http, sink);
      if (closing_) return;
      if (!bytes) return fail(bytes.error());
      channel->send(updater::downloadFinishedEvent());

      // Verified before anything is written or started.
      auto verified = updater::verifyDownload(std::move(bytes.value()), pending->offer.signature, settings_.pubkey);
      if (!verified) return fail(verified.error());
      // The last chance to stop: a window closed during the download or the verification starts no
      // installer.
      if (closing_) return;
      updater::InstallOptions install;
      install.installMode = settings_.installMode;
      install.restartAfterInstall = restart;
      install.relaunchArgs = ownArguments();
      install.version = pending->offer.version;
      auto launched = updater::prepareAndLaunchInstaller(verified.value(), install);
      // After a successful launch the call gets no answer and installing_ stays set, so no second
      // installer can start while the exit is on its way.
      if (!launched) return fail(launched.error());
      // The installer runs: let the page finish its saves and keep its cookies, then make way for it.
      platform::postToMainLoop([] { runBeforeUpdateExit([] { std::exit(0); }); });
    });
  }

  // Threads of this family end with it; finished ones are collected as new ones start.
  void spawn(std::function<void()> work) {
    // Shared by the thread and finished_, so neither depends on how long the other lives.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(threadsMu_);
    // threads_ and finished_ run in parallel, so both lose the same index. The index stays put
    // after an erase: with {finished, running}, the running thread moves to 0 and is looked at
    // next.
    for (std::size_t i = 0; i < threads_.size();) {
      if (*finished_[i]) {
        // The flag is set after the work is done, so this join is short. It cannot be left out,
        // because destroying a joinable std::thread ends the process.
        threads_[i].join();
        threads_.erase(threads_.begin() + static_cast<std::ptrdiff_t>(i));
        finished_.erase(finished_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    finished_.push_back(done);
    threads_.emplace_back([work = std::move(work), done] {
      work();
      *done = true;
    });
  }

  bridge::Host* host_ = nullptr;
  updater::UpdaterSettings settings_;
  std::string settingsError_;
  std::string extraCaFile_;
  // Guards updates_ and installing_; threadsMu_ guards the two thread lists.
  std::mutex mu_;
  std::map<std::uint32_t, std::weak_ptr<PendingUpdate>> updates_;
  bool installing_ = false;
  std::atomic<bool> closing_{false};
  std::mutex threadsMu_;
  std::vector<std::thread> threads_;
  std::vector<std::shared_ptr<std::atomic<bool>>> finished_;
};

}  // namespace

// Replaces the hook set before; an empty one restores the direct exit.
void setBeforeUpdateExit(BeforeUpdateExit hook) {
  std::lock_guard lock(hookMutex());
  beforeUpdateExitHook() = std::move(hook);
}

// With a hook set, the hook receives `exit` and decides when to call it. It is copied and then run
// outside the lock, so a hook that calls setBeforeUpdateExit() does not deadlock.
void runBeforeUpdateExit(std::function<void()> exit) {
  BeforeUpdateExit hook;
  {
    std::lock_guard lock(hookMutex());
    hook = beforeUpdateExitHook();
  }
  if (hook) hook(std::move(exit));
  else exit();
}

std::unique_ptr<shell::CommandFamily> makeUpdaterFamily() { return std::make_unique<UpdaterFamily>(); }

}  // namespace velmora::families
