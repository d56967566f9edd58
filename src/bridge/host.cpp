/*
 * Keeps a locked table that maps numbers to shared native objects, and streams numbered messages
 * to a page callback. Ids count up from 1, and an object leaves the table through take, which
 * close builds on before telling the listeners. A channel stamps each message with the next index
 * until end seals it.
 */
#include "host.h"

namespace velmora::bridge {

std::uint32_t ResourceTable::add(std::shared_ptr<void> object) {
  std::lock_guard lock(mu_);
  std::uint32_t rid = next_++;
  items_.emplace(rid, std::move(object));
  return rid;
}

std::shared_ptr<void> ResourceTable::take(std::uint32_t rid) {
  std::lock_guard lock(mu_);
  auto it = items_.find(rid);
  if (it == items_.end()) return nullptr;
  auto out = std::move(it->second);
  items_.erase(it);
  return out;
}

bool ResourceTable::close(std::uint32_t rid) {
  auto object = take(rid);
  if (!object) return false;
  std::vector<std::function<void(std::uint32_t)>> listeners;
  {
    std::lock_guard lock(mu_);
    // Copied so the listeners run with mu_ free: one that calls back into the table would
    // otherwise deadlock.
    listeners = closeListeners_;
  }
  for (const auto& listener : listeners) listener(rid);
  return true;
}

void ResourceTable::addCloseListener(std::function<void(std::uint32_t rid)> listener) {
  std::lock_guard lock(mu_);
  closeListeners_.push_back(std::move(listener));
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mu_);
  return items_.size();
}

std::string invalidResourceText(std::uint32_t rid) { return "The resource id " + std::to_string(rid) + " is invalid."; }

std::optional<std::uint32_t> Channel::parseId(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string& s = value.get_ref<const std::string&>();
  static constexpr std::string_view kPrefix = "__CHANNEL__:";
  if (s.size() <= kPrefix.size() || s.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  std::uint64_t id = 0;
  for (std::size_t i = kPrefix.size(); i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    id = id * 10 + static_cast<std::uint64_t>(s[i] - '0');
    // Checked at each digit, so id cannot wrap however long the text is: 4294967295 passes,
    // 4294967296 does not.
    if (id > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(id);
}

void Channel::send(nlohmann::json message) {
  std::lock_guard lock(mu_);
  if (ended_) return;
  host_.deliver(document_, id_, {{"index", index_++}, {"message", std::move(message)}});
}

void Channel::end() {
  std::lock_guard lock(mu_);
  if (ended_) return;
  ended_ = true;
  // After two sends, with indexes 0 and 1, the marker carries 2: the number of messages sent.
  host_.deliver(document_, id_, {{"index", index_}, {"end", true}});
}

}  // namespace velmora::bridge
