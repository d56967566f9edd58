#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace velmora::bridge {

// Where secrets go. The Secret Service when it answers; otherwise memory for this run only.
class SecretBackend {
 public:
  virtual ~SecretBackend() = default;
  // Each returns false when the store could not be used (not when a secret is absent).
  virtual bool store(const std::string& name, const std::string& value) = 0;
  virtual bool lookup(const std::string& name, std::optional<std::string>& value) = 0;
  virtual bool clear(const std::string& name) = 0;
  // Gives up the call in progress (a keyring prompt nobody answers), which then returns false,
  // and every read or write after it for the rest of the run (deletes still go through).
  // Called from another thread.
  virtual void cancel() {}
  // False when this session has no keyring to ask (no desktop session): nothing is tried.
  virtual bool present() { return true; }
  // True once after a call during which the user dismissed the keyring's prompt.
  virtual bool promptDismissed() { return false; }
};

enum class SecretOp { get, set, remove };

struct SecretAnswer {
  std::optional<std::string> value;  // get only
  bool persistent = false;           // the keyring holds what this call asked for
};

// The keyring with a fallback that holds only while the keyring does not answer. Every call
// tries the keyring again; changes made while it was away (deletes above all, so a signed-out
// session cannot come back) are carried to it before it serves anything. A name the user chose
// to keep for this run only is served from memory. Once the user has declined the keyring (went
// on without it, or dismissed its prompt) reads and writes stay in memory for the rest of the
// run, so its prompt is not asked again; deletes still reach it (they need no unlocking).
//
// run() talks to the keyring and may block: one caller at a time. runInMemory() answers at
// once from any thread and gives up a keyring call that is still waiting.
class SecretStore {
 public:
  explicit SecretStore(std::unique_ptr<SecretBackend> backend) : backend_(std::move(backend)) {}

  // Order of the calls as they arrived: a later call's outcome wins over an earlier one's.
  std::uint64_t ticket();
  SecretAnswer run(SecretOp op, const std::string& name, std::optional<std::string> value, std::uint64_t ticket);
  SecretAnswer runInMemory(SecretOp op, const std::string& name, std::optional<std::string> value, std::uint64_t ticket);
  // Carries waiting changes to the keyring (only the deletes with `deletesOnly`); true when none
  // of them is left. Same thread rule as run().
  bool carryPending(bool deletesOnly = false);
  bool hasPending(bool deletesOnly = false);
  void decline();
  bool declined();

 private:
  struct Held {
    std::optional<std::string> value;  // nullopt: deleted
    bool toKeyring = false;            // still to be carried to the keyring
    std::uint64_t ticket = 0;
  };
  SecretAnswer onKeyring(SecretOp op, const std::string& name, std::optional<std::string> value, std::uint64_t ticket);
  SecretAnswer inMemory(SecretOp op, const std::string& name, std::optional<std::string> value, std::uint64_t ticket);
  SecretAnswer fallback(SecretOp op, const std::string& name, std::optional<std::string> value, std::uint64_t ticket);
  void hold(const std::string& name, Held held);
  void release(const std::string& name, std::uint64_t upTo);
  static void wipe(std::optional<std::string>& value);

  std::unique_ptr<SecretBackend> backend_;
  std::mutex mu_;
  std::uint64_t next_ = 0;
  std::map<std::string, Held> held_;
  bool warned_ = false;
  bool declined_ = false;
};

}  // namespace velmora::bridge
