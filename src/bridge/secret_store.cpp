/*
 * Runs secret reads, writes and deletes against a keyring backend and keeps in held_ what the
 * keyring could not take or was not asked to. run sends waiting changes first, then the call
 * itself, and falls back to memory on failure; runInMemory declines the keyring, cancels the call
 * in progress and answers from held_. Tickets settle which of two overlapping changes to a name
 * wins. mu_ guards the shared state but is not held around store, lookup and clear, since those
 * may block while runInMemory needs it.
 */
#include "secret_store.h"

#include <sodium.h>

#include <vector>

#include "common/log.h"

namespace velmora::bridge {

std::uint64_t SecretStore::ticket() {
  std::lock_guard lock(mu_);
  return ++next_;
}

// Zeroes the bytes before the string is freed; sodium_memzero is used because a plain memset there
// could be optimized away.
void SecretStore::wipe(std::optional<std::string>& value) {
  if (value) sodium_memzero(value->data(), value->size());
  value.reset();
}

// The caller must hold mu_, as this takes no lock. If a delete with ticket 2 is held, a write
// arriving late with ticket 1 is wiped and dropped.
void SecretStore::hold(const std::string& name, Held held) {
  auto it = held_.find(name);
  if (it != held_.end()) {
    if (it->second.ticket > held.ticket) return wipe(held.value);  // a later call already decided
    wipe(it->second.value);
  }
  held_[name] = std::move(held);
}

// Locks mu_ itself, so it must not be called with the lock held. An entry whose ticket is above
// upTo is a later change, and it stays.
void SecretStore::release(const std::string& name, std::uint64_t upTo) {
  std::lock_guard lock(mu_);
  auto it = held_.find(name);
  if (it == held_.end() || it->second.ticket > upTo) return;
  wipe(it->second.value);
  held_.erase(it);
}

void SecretStore::decline() {
  std::lock_guard lock(mu_);
  if (!declined_) log::info("the keyring was declined: sign-in and other secrets are kept for this run only");
  declined_ = true;
}

bool SecretStore::declined() {
  std::lock_guard lock(mu_);
  return declined_;
}

bool SecretStore::hasPending(bool deletesOnly) {
  std::lock_guard lock(mu_);
  for (const auto& [name, h] : held_)
    if (h.toKeyring && !(deletesOnly && h.value)) return true;
  return false;
}

bool SecretStore::carryPending(bool deletesOnly) {
  struct Change {
    std::string name;
    std::optional<std::string> value;
    std::uint64_t ticket;
  };
  std::vector<Change> changes;
  {
    std::lock_guard lock(mu_);
    for (const auto& [name, h] : held_)
      if (h.toKeyring && !(deletesOnly && h.value)) changes.push_back({name, h.value, h.ticket});
  }
  // With nothing waiting this stays true, so onKeyring goes straight on to the call itself.
  bool all = true;
  for (auto& c : changes) {
    bool ok = c.value ? backend_->store(c.name, *c.value) : backend_->clear(c.name);
    wipe(c.value);
    if (!ok) {
      all = false;
      // One refusal does not stop the rest; the failed entry stays in held_ for the next try.
      continue;
    }
    release(c.name, c.ticket);
  }

  if (all && !changes.empty()) log::info("the keyring answers again: changes made meanwhile are carried to it");
  return all;
}

SecretAnswer SecretStore::fallback(SecretOp op, const std::string& name, std::optional<std::string> value, std::uint64_t ticket) {
  std::lock_guard lock(mu_);
  if (!warned_) {
    if (backend_->present()) log::warn("the keyring does not answer: secrets are kept in memory until it does");
    else log::info("no desktop session: sign-in and other secrets are kept for this run only");
  }
  warned_ = true;
  SecretAnswer answer;
  switch (op) {
    case SecretOp::get: {
      auto it = held_.find(name);
      if (it != held_.end()) answer.value = it->second.value;
      break;
    }
    case SecretOp::set:
      // toKeyring is true here, so a later carryPending that includes writes will take it.
      hold(name, {std::move(value), true, ticket});
      break;
    case SecretOp::remove:
      hold(name, {std::nullopt, true, ticket});
      break;
  }
  return answer;
}

SecretAnswer SecretStore::run(SecretOp op, const std::string& name, std::optional<std::string> value, std::uint64_t ticket) {
  // Deletes skip this check, so a saved secret can still be removed after the user declined.
  if (op != SecretOp::remove && declined()) return inMemory(op, name, std::move(value), ticket);
  SecretAnswer answer = onKeyring(op, name, std::move(value), ticket);
  if (backend_->promptDismissed()) {
    decline();
    answer.persistent = false;  // what a dismissed prompt hid is not what the keyring holds
  }
  return answer;
}

SecretAnswer SecretStore::onKeyring(SecretOp op, const std::string& name, std::optional<std::string> value, std::uint64_t ticket) {
  // What the keyring missed comes first: a read must never see a session deleted meanwhile.
  if (!carryPending(declined())) return fallback(op, name, std::move(value), ticket);
  switch (op) {
    case SecretOp::get: {
      std::optional<std::string> found;
      bool ok = backend_->lookup(name, found);
      {
        // held_ is read only after the lookup: a runInMemory change made while the lookup waited
        // must win over what the keyring returned.
        std::lock_guard lock(mu_);
        if (auto it = held_.find(name); it != held_.end()) {
          wipe(found);
          return {it->second.value, false};  // kept for this run only
        }
      }
      if (!ok) return fallback(op, name, std::nullopt, ticket);
      return {std::move(found), true};
    }
    case SecretOp::set:
      if (!backend_->store(name, *value)) return fallback(op, name, std::move(value), ticket);
      wipe(value);
      release(name, ticket);
      return {std::nullopt, true};
    case SecretOp::remove:
      if (!backend_->clear(name)) return fallback(op, name, std::nullopt, ticket);
      // Also drops an older value kept for this run only; left in held_, it would answer the next
      // read of a deleted name.
      release(name, ticket);
      return {std::nullopt, true};
  }
  return {};
}

SecretAnswer SecretStore::runInMemory(SecretOp op, const std::string& name, std::optional<std::string> value, std::uint64_t ticket) {
  // Declined before the wait is given up: the keyring thread may take its next call the moment
  // the cancelled one returns, and that call must already stay in memory.
  decline();  // the user went on without the keyring: it is not asked again this run
  backend_->cancel();
  return inMemory(op, name, std::move(value), ticket);
}

SecretAnswer SecretStore::inMemory(SecretOp op, const std::string& name, std::optional<std::string> value, std::uint64_t ticket) {
  std::lock_guard lock(mu_);
  SecretAnswer answer;
  switch (op) {
    case SecretOp::get:
      if (auto it = held_.find(name); it != held_.end()) answer.value = it->second.value;
      break;
    case SecretOp::set:
      hold(name, {std::move(value), false, ticket});  // not saved: this run only
      break;
    case SecretOp::remove:
      hold(name, {std::nullopt, true, ticket});  // still carried out when the keyring answers
      break;
  }
  return answer;
}

}  // namespace velmora::bridge
