#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_config.h"
#include "command.h"
#include "host.h"
#include "lib/shell_builder.h"
#include "platform/web_window.h"

namespace velmora::bridge {

// Decides whether the window "main" on the page origin may call a command: nullopt grants,
// otherwise the refusal text.
using AccessCheck = std::function<std::optional<std::string>(const std::string& command)>;

// The native end of the command bridge: serves "/__bridge/invoke/<command>" on the page
// origin, checks the invoke key and the capability, and hands the call to its family.
class Bridge final : public Host {
 public:
  static constexpr std::string_view kInvokePath = "/__bridge/invoke/";

  Bridge(std::string invokeKey, const config::Context& context, AccessCheck access,
         std::vector<std::unique_ptr<shell::CommandFamily>> families);
  ~Bridge() override;

  // The window is set once it exists; deliveries before that are dropped.
  void setWindow(platform::WebWindow* window) { window_ = window; }

  // The start script with the invoke key built in.
  std::string startScript() const;

  static bool isBridgeRequest(const platform::SchemeRequest& r);
  void handle(const std::shared_ptr<platform::SchemeRequest>& request);

  // Dispatches one call (used by handle and by tests): key, capability, family.
  void dispatch(const std::string& command, const std::optional<std::string>& key, CallPtr call);

  // Host
  ResourceTable& resources() override { return resources_; }
  void deliver(std::uint32_t callbackId, nlohmann::json payload) override;
  void emit(const std::string& event, nlohmann::json payload) override;
  int scaleFactor() override;
  void requestWindowClose() override {
    if (window_) window_->requestClose();
  }
  const config::Context& context() const override { return context_; }

  // Event registry (the event family uses these).
  std::uint32_t listen(const std::string& event, std::uint32_t handlerId);
  void unlisten(const std::string& event, std::uint32_t eventId);
  // Forgets every subscription: a new document's callback ids start again from 1, so a stale
  // one would call into whatever the new document registered under that id.
  void clearListeners();

  const std::vector<std::unique_ptr<shell::CommandFamily>>& families() const { return families_; }
  // Adds a family after the builder's (the event, window, resources and secret families).
  void addFamily(std::unique_ptr<shell::CommandFamily> family);
  // Lets every family attach to this host; once, after all were added.
  void attachFamilies();

 private:
  std::string invokeKey_;
  const config::Context& context_;
  AccessCheck access_;
  std::vector<std::unique_ptr<shell::CommandFamily>> families_;
  platform::WebWindow* window_ = nullptr;
  ResourceTable resources_;
  std::mutex eventsMu_;
  std::uint32_t nextEventId_ = 1;
  std::map<std::string, std::map<std::uint32_t, std::uint32_t>> listeners_;  // event → eventId → handler
};

// The families every window has beside the four of the builder: event, window, resources.
void addBuiltinFamilies(Bridge& bridge);

}  // namespace velmora::bridge
