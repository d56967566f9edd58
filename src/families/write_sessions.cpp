/*
 * Stores a chunked save in a temporary file beside its target and renames it into place after the
 * last chunk. begin writes the first chunk and hands out an id, and append continues under that
 * id. append marks the session busy under mutex_, releases the lock for the disk write and takes
 * it again to settle the result, so a slow append does not hold up other sessions. The busy mark
 * also keeps sweepLocked and clear from dropping a session whose descriptor is in use. Sessions
 * leave the map through dropLocked, which closes and unlinks what they still own.
 */
#include "families/write_sessions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace velmora::families {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string writeError(const fs::path& path, int err) {
  return "failed to write bytes to file at path: " + path.string() + " with error: " + std::strerror(err);
}

std::string newId() {
  std::random_device rd;  // the OS random source
  char out[33];
  // Each of the four draws fills 8 hex digits. The size 9 leaves room for the terminator, which
  // the next round overwrites, so 32 digits and one final terminator fill the 33 bytes.
  for (int i = 0; i < 4; ++i) std::snprintf(out + i * 8, 9, "%08x", static_cast<unsigned>(rd()));
  return out;
}

}  // namespace

int writeBytes(int fd, const bridge::Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing would loop forever, so it is reported as EIO.
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

std::uint64_t WriteSessions::totalLocked() const {
  std::uint64_t total = 0;
  for (const auto& [id, s] : sessions_) total += s.bytes;
  return total;
}

void WriteSessions::dropLocked(std::map<std::string, Session>::iterator it) {
  if (it->second.fd >= 0) ::close(it->second.fd);
  if (!it->second.temp.empty()) ::unlink(it->second.temp.c_str());
  sessions_.erase(it);
}

// Runs only from begin and append, so an idle session can outlive its timeout until the next of
// those calls.
void WriteSessions::sweepLocked() {
  const auto now = Clock::now();
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    // Taken before the drop, because erasing invalidates the iterator to the erased entry.
    auto next = std::next(it);
    if (!it->second.busy && now - it->second.touched > limits_.idle) dropLocked(it);
    it = next;
  }
}

std::string WriteSessions::begin(const fs::path& target, const bridge::Bytes& bytes, std::string& id) {
  std::lock_guard lock(mutex_);
  sweepLocked();
  if (sessions_.size() >= limits_.maxSessions) return "too many open write sessions";
  if (totalLocked() + bytes.size() > limits_.maxTotalBytes) return "write sessions exceed the size limit";
  // A dot name the page cannot choose or reach: the scope refuses it only if it is the target,
  // and the random part keeps two saves of one name apart.
  std::string temp = (target.parent_path() / ".velmora-save-XXXXXX.part").string();
  // The 5 is the length of ".part". The call replaces the X's inside temp itself, so temp then
  // holds the real name for the later rename or unlink.
  int fd = ::mkostemps(temp.data(), 5, O_CLOEXEC);
  if (fd < 0) return "failed to open file at path: " + target.string() + " with error: " + std::strerror(errno);
  ::fchmod(fd, 0644);
  // No session exists yet, so a failed first chunk has to close and unlink here instead of through
  // dropLocked.
  if (int e = writeBytes(fd, bytes)) {
    ::close(fd);
    ::unlink(temp.c_str());
    return writeError(target, e);
  }
  do id = newId();
  while (sessions_.count(id));
  Session& s = sessions_[id];
  s.target = target;
  s.temp = temp;
  s.fd = fd;
  s.bytes = bytes.size();
  s.touched = Clock::now();
  return {};
}

std::string WriteSessions::append(const std::string& id, const bridge::Bytes& bytes, bool last, std::filesystem::path* placed) {
  Session s;
  {
    std::lock_guard lock(mutex_);
    sweepLocked();
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return "unknown write session: " + id;
    if (it->second.busy) return "write session is busy: " + id;
    if (totalLocked() + bytes.size() > limits_.maxTotalBytes) {
      // Going over the cap ends the whole save, not just this chunk. With a cap of 100 and 90
      // already held, a 20-byte chunk drops its session.
      dropLocked(it);
      return "write sessions exceed the size limit";
    }
    it->second.busy = true;
    it->second.bytes += bytes.size();  // reserved before the write, so parallel sessions keep to the cap
    s = it->second;
  }
  std::string error;
  if (int e = writeBytes(s.fd, bytes)) error = writeError(s.target, e);
  if (error.empty() && last) {
    int fd = s.fd;
    // Cleared before the result of close is known, so dropLocked cannot close the same number
    // again after another thread has reused it.
    s.fd = -1;
    if (::close(fd) != 0) error = writeError(s.target, errno);
    else if (::rename(s.temp.c_str(), s.target.c_str()) != 0) error = writeError(s.target, errno);
    else if (placed) *placed = s.target;
  }
  std::lock_guard lock(mutex_);
  // The entry is still there: while it is busy, other calls refuse it, skip it or only mark it
  // abandoned.
  auto it = sessions_.find(id);
  if (!error.empty() || last) {
    // If the last write failed, s.fd is still open and goes back for dropLocked to close.
    if (last) it->second.fd = s.fd;  // already closed on the last chunk
    // After the rename the temporary name is free and may already be another save's.
    if (last && error.empty()) it->second.temp.clear();
    dropLocked(it);
  } else if (it->second.abandoned) {
    dropLocked(it);
    error = "write session was abandoned: " + id;
  } else {
    it->second.busy = false;
    it->second.touched = Clock::now();
  }
  return error;
}

void WriteSessions::clear() {
  std::lock_guard lock(mutex_);
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    auto next = std::next(it);
    if (it->second.busy) it->second.abandoned = true;  // its chunk drops it when done
    else dropLocked(it);
    it = next;
  }
}

std::size_t WriteSessions::open() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

}  // namespace velmora::families
