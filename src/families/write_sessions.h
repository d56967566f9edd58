#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "bridge/command.h"

namespace velmora::families {

// Writes all of `bytes` to `fd`; 0, or the errno that stopped it.
int writeBytes(int fd, const bridge::Bytes& bytes);

// Saves that arrive in several chunks: each goes into a temporary file the host names inside
// the target's folder and is renamed onto the target only after the last chunk, so the user's
// name never holds a partial file. Sessions are capped in number and in bytes, and one left
// idle past the timeout is removed with its temporary file. Thread-safe.
class WriteSessions {
 public:
  struct Limits {
    std::size_t maxSessions = 8;
    std::uint64_t maxTotalBytes = 8ull << 30;
    std::chrono::steady_clock::duration idle = std::chrono::seconds(120);
  };
  explicit WriteSessions(Limits limits) : limits_(limits) {}
  WriteSessions() : WriteSessions(Limits{}) {}
  ~WriteSessions() { clear(); }

  // Opens a session for `target` (already checked) holding `bytes`. Returns the refusal text,
  // or "" with `id` set.
  std::string begin(const std::filesystem::path& target, const bridge::Bytes& bytes, std::string& id);
  // Appends `bytes`; with `last` the file is then moved onto its target (given back in `placed`)
  // and the session ends. Any failure ends the session and removes its temporary file.
  std::string append(const std::string& id, const bridge::Bytes& bytes, bool last, std::filesystem::path* placed = nullptr);
  // Removes every open session and its temporary file (the window is going away).
  void clear();
  std::size_t open() const;

 private:
  struct Session {
    std::filesystem::path target, temp;
    int fd = -1;
    std::uint64_t bytes = 0;
    bool busy = false;
    bool abandoned = false;
    std::chrono::steady_clock::time_point touched;
  };
  void sweepLocked();
  void dropLocked(std::map<std::string, Session>::iterator it);
  std::uint64_t totalLocked() const;

  Limits limits_;
  mutable std::mutex mutex_;
  std::map<std::string, Session> sessions_;
};

}  // namespace velmora::families
