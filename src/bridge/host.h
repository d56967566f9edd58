#pragma once
#include <any>
#include <functional>
#include <vector>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

#include "app_config.h"

namespace velmora::bridge {

// Native objects the page holds by number (prepared requests, bodies, updates).
class ResourceTable {
 public:
  std::uint32_t add(std::shared_ptr<void> object);
  template <class T>
  std::shared_ptr<T> get(std::uint32_t rid) const {
    std::lock_guard lock(mu_);
    auto it = items_.find(rid);
    return it == items_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }
  // Removes and returns the object; nullptr when the id is unknown.
  std::shared_ptr<void> take(std::uint32_t rid);
  // The page's release of an id ("plugin:resources|close"): the object goes and every close
  // listener hears of it, so what a family keeps beside the object goes too.
  bool close(std::uint32_t rid);
  void addCloseListener(std::function<void(std::uint32_t rid)> listener);
  std::size_t size() const;

 private:
  mutable std::mutex mu_;
  std::uint32_t next_ = 1;
  std::unordered_map<std::uint32_t, std::shared_ptr<void>> items_;
  std::vector<std::function<void(std::uint32_t)>> closeListeners_;
};

std::string invalidResourceText(std::uint32_t rid);

// What command families may use of the host. Thread-safe unless said otherwise.
class Host {
 public:
  virtual ~Host() = default;
  virtual ResourceTable& resources() = 0;
  // The page document now shown; every navigation starts a new one.
  virtual std::uint64_t document() const = 0;
  // Calls the callback registered under `callbackId` by `document`; dropped once that document
  // is gone or the view shows anything but the page.
  virtual void deliver(std::uint64_t document, std::uint32_t callbackId, nlohmann::json payload) = 0;
  // Delivers an event to every page listener of `event`.
  virtual void emit(const std::string& event, nlohmann::json payload) = 0;
  // Main thread only.
  virtual int scaleFactor() = 0;
  // Main thread only: closes the window as its close button does.
  virtual void requestWindowClose() = 0;
  virtual const config::Context& context() const = 0;
};

// A channel the page passed as "__CHANNEL__:<id>": indexed messages, then an end marker. Made
// while the call is served, it belongs to the document that made the call.
class Channel {
 public:
  Channel(Host& host, std::uint32_t callbackId) : host_(host), id_(callbackId), document_(host.document()) {}
  // Parses "__CHANNEL__:<id>"; nullopt for anything else.
  static std::optional<std::uint32_t> parseId(const nlohmann::json& value);
  void send(nlohmann::json message);
  void end();

 private:
  Host& host_;
  std::uint32_t id_;
  std::uint64_t document_;
  std::mutex mu_;
  std::uint32_t index_ = 0;
  bool ended_ = false;
};

}  // namespace velmora::bridge
