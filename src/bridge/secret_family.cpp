#include "secret_family.h"

#include <libsecret/secret.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "common/log.h"
#include "permissions/refusals.h"

namespace velmora::bridge {
namespace {

// Without a session bus address GLib would autolaunch a bus of its own (and with it a keyring
// daemon whose first prompt nobody sees): treat that as no keyring.
bool sessionBusReachable() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

// `make run` outside a desktop session starts a bus of its own and says so: a keyring started on
// it would greet every start with a password prompt, so it is left alone.
bool keyringWanted() {
  const char* off = std::getenv("VELMORA_NO_KEYRING");
  return !(off && std::string_view(off) == "1") && sessionBusReachable();
}

// libsecret reports a prompt the user dismissed like one that gave nothing back. The prompt's
// own Completed signal says which: it is watched for each prompt the default service runs.
std::atomic<bool> promptWasDismissed{false};
using PromptAsync = void (*)(SecretService*, SecretPrompt*, const GVariantType*, GCancellable*, GAsyncReadyCallback, gpointer);
PromptAsync basePromptAsync = nullptr;

void onPromptCompleted(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bv)"))) return;
  gboolean dismissed = FALSE;
  g_variant_get_child(parameters, 0, "b", &dismissed);
  if (dismissed) promptWasDismissed = true;
}

void watchedPromptAsync(SecretService* self, SecretPrompt* prompt, const GVariantType* type, GCancellable* cancel,
                        GAsyncReadyCallback done, gpointer data) {
  auto* proxy = G_DBUS_PROXY(prompt);
  GDBusConnection* bus = g_dbus_proxy_get_connection(proxy);
  guint watch = g_dbus_connection_signal_subscribe(bus, nullptr, "org.freedesktop.Secret.Prompt", "Completed",
                                                   g_dbus_proxy_get_object_path(proxy), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                   onPromptCompleted, nullptr, nullptr);
  // Subscribed before libsecret's own handler, in the same context, so it hears the signal
  // first; the watch ends once the prompt's result is handed on.
  struct Hand {
    GAsyncReadyCallback done;
    gpointer data;
    GDBusConnection* bus;
    guint watch;
  };
  auto* hand = new Hand{done, data, G_DBUS_CONNECTION(g_object_ref(bus)), watch};
  basePromptAsync(self, prompt, type, cancel,
                  [](GObject* source, GAsyncResult* result, gpointer p) {
                    auto* h = static_cast<Hand*>(p);
                    g_dbus_connection_signal_unsubscribe(h->bus, h->watch);
                    g_object_unref(h->bus);
                    h->done(source, result, h->data);
                    delete h;
                  },
                  hand);
}

void watchPrompts() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto* klass = static_cast<SecretServiceClass*>(g_type_class_ref(SECRET_TYPE_SERVICE));
    basePromptAsync = klass->prompt_async;
    klass->prompt_async = watchedPromptAsync;
  });
}

class SecretServiceBackend final : public SecretBackend {
 public:
  explicit SecretServiceBackend(const std::string& identifier)
      : schemaName_(identifier + ".Credential"),
        schema_(secret_schema_new(schemaName_.c_str(), SECRET_SCHEMA_NONE, "name", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr)),
        wanted_(keyringWanted()) {
    if (wanted_) watchPrompts();
  }
  ~SecretServiceBackend() override { secret_schema_unref(schema_); }

  bool store(const std::string& name, const std::string& value) override {
    std::string label = "Velmora画布: " + name;
    return attempt(false, [schema = schema_, label, name, value = std::string(value)](GCancellable* cancel, GError** err, Outcome&) mutable {
      gboolean ok = secret_password_store_sync(schema, SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), cancel, err, "name",
                                               name.c_str(), nullptr);
      sodium_memzero(value.data(), value.size());
      return ok;
    });
  }
  bool lookup(const std::string& name, std::optional<std::string>& value) override {
    value.reset();
    Outcome outcome;
    bool ok = attempt(false, [schema = schema_, name](GCancellable* cancel, GError** err, Outcome& out) {
      gchar* found = secret_password_lookup_sync(schema, cancel, err, "name", name.c_str(), nullptr);
      if (found) {
        out.found = std::string(found);
        secret_password_free(found);
      }
      return *err == nullptr;
    }, &outcome);
    if (ok) value = std::move(outcome.found);
    return ok;
  }
  bool clear(const std::string& name) override {
    return attempt(true, [schema = schema_, name](GCancellable* cancel, GError** err, Outcome&) {
      secret_password_clear_sync(schema, cancel, err, "name", name.c_str(), nullptr);
      return *err == nullptr;
    });
  }
  void cancel() override {
    std::lock_guard lock(mu_);
    readsAndWritesGivenUp_ = true;
    if (current_) {
      g_cancellable_cancel(current_->cancellable);
      std::lock_guard callLock(current_->mu);
      current_->abandoned = true;
      current_->cv.notify_all();
    }
  }
  bool present() override { return wanted_; }
  bool promptDismissed() override { return promptWasDismissed.exchange(false); }

 private:
  struct Outcome {
    std::optional<std::string> found;
  };
  // One keyring call, run on a thread of its own: libsecret does not always return from a
  // cancelled prompt (it can end the prompt's task without an error, which then never completes),
  // so a call given up is left behind and the keyring thread goes on.
  struct Call {
    GCancellable* cancellable = g_cancellable_new();
    std::mutex mu;
    std::condition_variable cv;
    bool done = false, abandoned = false;
    gboolean ok = FALSE;
    GError* err = nullptr;
    Outcome outcome;
    ~Call() {
      if (err) g_error_free(err);
      if (outcome.found) sodium_memzero(outcome.found->data(), outcome.found->size());
      g_object_unref(cancellable);
    }
  };

  template <class Fn>
  bool attempt(bool deletion, Fn&& fn, Outcome* outcome = nullptr) {
    if (!wanted_ || !sessionBusReachable()) return false;
    auto call = std::make_shared<Call>();
    {
      // Checked where the call becomes cancellable: one that got past the store's own check just
      // as the user gave up waiting would otherwise sit in the prompt with nobody to cancel it.
      std::lock_guard lock(mu_);
      if (!deletion && readsAndWritesGivenUp_) return false;
      current_ = call;
    }
    std::thread([call, fn = std::forward<Fn>(fn)]() mutable {
      GError* err = nullptr;
      Outcome out;
      gboolean ok = fn(call->cancellable, &err, out);
      std::lock_guard lock(call->mu);
      call->ok = ok;
      call->err = err;
      call->outcome = std::move(out);
      call->done = true;
      call->cv.notify_all();
    }).detach();
    bool ok = false, abandoned = false;
    {
      std::unique_lock lock(call->mu);
      call->cv.wait(lock, [&] { return call->done || call->abandoned; });
      abandoned = !call->done;
      if (!abandoned) {
        ok = call->ok;
        if (call->err) {
          log::warn("the Secret Service refused: %s", call->err->message);
          ok = false;
        }
        if (outcome) outcome->found = std::move(call->outcome.found);
      }
    }
    {
      std::lock_guard lock(mu_);
      if (current_ == call) current_.reset();
    }
    if (abandoned) {
      log::warn("a keyring call was given up while it waited");
      return false;
    }
    // A keyring daemon that went away and came back knows nothing of our old session with it.
    if (!ok) secret_service_disconnect();
    return ok;
  }

  std::string schemaName_;
  SecretSchema* schema_;
  const bool wanted_;
  std::mutex mu_;
  std::shared_ptr<Call> current_;
  bool readsAndWritesGivenUp_ = false;
};

// The one thread that talks to the keyring: calls wait there in order, never on the main thread
// or the shared pool. While a delete waits for the keyring it tries again every few seconds, so
// a signed-out session does not outlive the run; other changes wait for the next call (a locked
// keyring would prompt for each try). It lives as long as the process (a keyring prompt may hold
// it at exit).
class KeyringThread {
 public:
  explicit KeyringThread(std::shared_ptr<SecretStore> store) : store_(std::move(store)) {
    std::thread([this] { loop(); }).detach();
  }
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mu_);
      tasks_.push_back(std::move(task));
    }
    cv_.notify_one();
  }

 private:
  void loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mu_);
        if (tasks_.empty()) {
          lock.unlock();
          bool waiting = store_->hasPending(true);
          lock.lock();
          if (waiting) {
            if (!cv_.wait_for(lock, retryIn_, [this] { return !tasks_.empty(); })) {
              lock.unlock();
              // A keyring that keeps refusing is asked less often (it may prompt each time).
              bool carried = store_->carryPending(true);
              lock.lock();
              retryIn_ = carried ? kFirstRetry : std::min(retryIn_ * 2, kLastRetry);
              continue;
            }
          } else {
            cv_.wait(lock, [this] { return !tasks_.empty(); });
          }
        }
        task = std::move(tasks_.front());
        tasks_.pop_front();
        retryIn_ = kFirstRetry;
      }
      try {
        task();
      } catch (const std::exception& e) {
        log::error("keyring task failed: %s", e.what());
      }
    }
  }
  static constexpr std::chrono::seconds kFirstRetry{2}, kLastRetry{60};
  std::shared_ptr<SecretStore> store_;
  std::chrono::seconds retryIn_ = kFirstRetry;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
};

class SecretFamily final : public shell::CommandFamily {
 public:
  SecretFamily(std::unique_ptr<SecretBackend> backend, std::function<std::optional<std::string>(const std::string&)> scope)
      : store_(std::make_shared<SecretStore>(std::move(backend))),
        thread_(new KeyringThread(store_)),  // never freed: see KeyringThread
        scope_(std::move(scope)) {}
  std::string_view name() const override { return "secret"; }
  void attach(Host& host) override { host_ = &host; }

  bool invoke(std::string_view command, const CallPtr& call) override {
    if (command == "close_reads") {
      // One way: nothing reopens reads but the next document, whose page has not yet run
      // code it did not ship with.
      readsClosedFor_ = host_ ? host_->document() : 0;
      call->resolve(nullptr);
      return true;
    }
    SecretOp op;
    if (command == "get") op = SecretOp::get;
    else if (command == "set") op = SecretOp::set;
    else if (command == "delete") op = SecretOp::remove;
    else return false;
    auto name = call->arg<std::string>("name");
    std::optional<std::string> value;
    if (op == SecretOp::set) value = call->arg<std::string>("value");
    bool memoryOnly = call->optArg<bool>("memoryOnly").value_or(false);
    if (auto refusal = scope_ ? scope_(name) : std::nullopt) {
      call->reject(*refusal);
      return true;
    }
    if (op == SecretOp::get && host_ && readsClosedFor_.load() == host_->document()) {
      call->reject(permissions::refusal::secretReadsClosed());
      return true;
    }
    std::uint64_t ticket = store_->ticket();
    if (memoryOnly) {
      reply(*call, op, store_->runInMemory(op, name, std::move(value), ticket));
      return true;
    }
    thread_->post([store = store_, op, name, value = std::move(value), ticket, call]() mutable {
      reply(*call, op, store->run(op, name, std::move(value), ticket));
    });
    return true;
  }

 private:
  static void reply(Call& call, SecretOp op, SecretAnswer answer) {
    nlohmann::json out = {{"persistent", answer.persistent}};
    if (op == SecretOp::get) out["value"] = answer.value ? nlohmann::json(*answer.value) : nlohmann::json(nullptr);
    if (answer.value) sodium_memzero(answer.value->data(), answer.value->size());
    call.resolve(std::move(out));
  }

  std::shared_ptr<SecretStore> store_;
  KeyringThread* thread_;
  std::function<std::optional<std::string>(const std::string&)> scope_;
  Host* host_ = nullptr;
  std::atomic<std::uint64_t> readsClosedFor_{0};  // documents count from 1
};

}  // namespace

std::unique_ptr<SecretBackend> makeSecretServiceBackend(const std::string& identifier) {
  return std::make_unique<SecretServiceBackend>(identifier);
}

std::unique_ptr<shell::CommandFamily> makeSecretFamily(std::unique_ptr<SecretBackend> backend,
                                                       std::function<std::optional<std::string>(const std::string&)> scope) {
  return std::make_unique<SecretFamily>(std::move(backend), std::move(scope));
}

}  // namespace velmora::bridge
