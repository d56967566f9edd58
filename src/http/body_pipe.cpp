#include "http/body_pipe.h"

#include <errno.h>
#include <sys/socket.h>

#include <algorithm>

namespace velmora::http {

std::optional<std::pair<OwnedFd, BodyPipe>> BodyPipe::open(std::size_t window) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return std::nullopt;
  OwnedFd reader(fds[0]), writer(fds[1]);
  // A larger socket buffer means fewer wake-ups of the engine per megabyte; it changes no bound:
  // what sits in it counts as sent against the window.
  int size = 4 << 20;
  setsockopt(writer.get(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  shutdown(reader.get(), SHUT_WR);
  return std::make_pair(std::move(reader), BodyPipe(std::move(writer), window));
}

std::optional<std::size_t> BodyPipe::write(const std::uint8_t* data, std::size_t size) {
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, allowed_ > written_ ? allowed_ - written_ : 0));
  std::size_t done = 0;
  while (done < size) {
    // MSG_NOSIGNAL: a reader that went away is an answer, not a signal that ends the process.
    ssize_t n = send(fd_.get(), data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return std::nullopt;
  }
  written_ += done;
  return done;
}

bool BodyPipe::append(const std::uint8_t* data, std::size_t size) {
  if (!fd_) return false;
  std::size_t taken = 0;
  if (buffered() == 0) {
    // Straight into the socket while it has room: no copy here.
    auto n = write(data, size);
    if (!n) return false;
    taken = *n;
  }
  pending_.insert(pending_.end(), data + taken, data + size);
  return true;
}

bool BodyPipe::flush() {
  if (!fd_) return false;
  if (buffered() == 0) return true;
  auto n = write(pending_.data() + offset_, buffered());
  if (!n) return false;
  offset_ += *n;
  if (offset_ == pending_.size()) {
    pending_.clear();
    offset_ = 0;
  } else if (offset_ > pending_.size() / 2) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(offset_));
    offset_ = 0;
  }
  return true;
}

void BodyPipe::grant(std::uint64_t received) {
  received = std::min(received, written_);
  if (received <= received_) return;
  received_ = received;
  allowed_ = received_ + window_;
}

}  // namespace velmora::http
