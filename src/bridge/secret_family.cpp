#include "secret_family.h"

#include <libsecret/secret.h>
#include <sodium.h>

#include <map>
#include <mutex>

#include "common/log.h"
#include "common/worker_pool.h"

namespace velmora::bridge {
namespace {

class SecretServiceBackend final : public SecretBackend {
 public:
  explicit SecretServiceBackend(const std::string& identifier)
      : schemaName_(identifier + ".Credential"),
        schema_(secret_schema_new(schemaName_.c_str(), SECRET_SCHEMA_NONE, "name", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr)) {}
  ~SecretServiceBackend() override { secret_schema_unref(schema_); }

  bool store(const std::string& name, const std::string& value) override {
    GError* err = nullptr;
    std::string label = "Velmora画布: " + name;
    gboolean ok = secret_password_store_sync(schema_, SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr, &err,
                                             "name", name.c_str(), nullptr);
    return report(ok, err);
  }
  bool lookup(const std::string& name, std::optional<std::string>& value) override {
    GError* err = nullptr;
    gchar* found = secret_password_lookup_sync(schema_, nullptr, &err, "name", name.c_str(), nullptr);
    if (err) return report(false, err);
    if (found) {
      value = std::string(found);
      secret_password_free(found);
    } else {
      value.reset();
    }
    return true;
  }
  bool clear(const std::string& name) override {
    GError* err = nullptr;
    secret_password_clear_sync(schema_, nullptr, &err, "name", name.c_str(), nullptr);
    return report(err == nullptr, err);
  }

 private:
  static bool report(gboolean ok, GError* err) {
    if (err) {
      log::warn("the Secret Service refused: %s", err->message);
      g_error_free(err);
      return false;
    }
    return ok;
  }
  std::string schemaName_;
  SecretSchema* schema_;
};

class SecretFamily final : public shell::CommandFamily {
 public:
  SecretFamily(std::unique_ptr<SecretBackend> backend, std::function<std::optional<std::string>(const std::string&)> scope)
      : state_(std::make_shared<State>()), scope_(std::move(scope)) {
    state_->backend = std::move(backend);
  }
  std::string_view name() const override { return "secret"; }

  bool invoke(std::string_view command, const CallPtr& call) override {
    if (command != "get" && command != "set" && command != "delete") return false;
    auto name = call->arg<std::string>("name");
    std::optional<std::string> value;
    if (command == "set") value = call->arg<std::string>("value");
    if (auto refusal = scope_ ? scope_(name) : std::nullopt) {
      call->reject(*refusal);
      return true;
    }
    // The keyring talks D-Bus and may block: keep it off the main thread.
    WorkerPool::shared().post([state = state_, cmd = std::string(command), name, value = std::move(value), call]() mutable {
      state->run(cmd, name, std::move(value), *call);
    });
    return true;
  }

 private:
  struct State {
    std::mutex mu;
    std::unique_ptr<SecretBackend> backend;
    bool unavailable = false;  // once the service failed, this run keeps secrets in memory
    std::map<std::string, std::string> memory;

    void useMemory() {
      if (!unavailable) log::warn("no Secret Service: secrets are kept in memory for this run only");
      unavailable = true;
    }

    void run(const std::string& cmd, const std::string& name, std::optional<std::string> value, Call& call) {
      std::lock_guard lock(mu);
      if (cmd == "set") {
        if (unavailable || !backend->store(name, *value)) {
          useMemory();
          wipe(name);
          memory[name] = *value;
        }
        if (value) sodium_memzero(value->data(), value->size());
        call.resolve({{"persistent", !unavailable}});
      } else if (cmd == "get") {
        std::optional<std::string> found;
        if (unavailable || !backend->lookup(name, found)) {
          useMemory();
          auto it = memory.find(name);
          found = it == memory.end() ? std::nullopt : std::optional<std::string>(it->second);
        }
        nlohmann::json reply = {{"value", found ? nlohmann::json(*found) : nlohmann::json(nullptr)}, {"persistent", !unavailable}};
        if (found) sodium_memzero(found->data(), found->size());
        call.resolve(std::move(reply));
      } else {
        if (!unavailable && !backend->clear(name)) useMemory();
        wipe(name);
        call.resolve({{"persistent", !unavailable}});
      }
    }

    void wipe(const std::string& name) {
      auto it = memory.find(name);
      if (it == memory.end()) return;
      sodium_memzero(it->second.data(), it->second.size());
      memory.erase(it);
    }
  };

  std::shared_ptr<State> state_;
  std::function<std::optional<std::string>(const std::string&)> scope_;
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
