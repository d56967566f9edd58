#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "common/owned_fd.h"

namespace velmora::http {

// The writing end of a response body handed to the web view as one stream. The web view drains
// its end of the socket at once, whatever the page does with the bytes, so the socket gives no
// back-pressure: the page grants credit instead, and at most `window` bytes past what it says it
// has taken are ever written. The rest waits here; the transfer pauses while that is full.
// Engine thread only.
class BodyPipe {
 public:
  // A connected pair: the reading end for the web view, the pipe on the writing end.
  static std::optional<std::pair<OwnedFd, BodyPipe>> open(std::size_t window);

  BodyPipe(OwnedFd fd, std::size_t window) : fd_(std::move(fd)), window_(window) {}
  BodyPipe(BodyPipe&&) = default;
  BodyPipe& operator=(BodyPipe&&) = default;

  // Queues bytes and writes what the credit and the socket take; false once the reader has gone.
  bool append(const std::uint8_t* data, std::size_t size);
  // Writes what waits, as far as the credit and the socket take it; false once the reader has gone.
  bool flush();
  // The page has taken `received` bytes of the body: it may be sent up to `window` more. A count
  // past what was written is taken as what was written; one below an earlier count changes nothing.
  void grant(std::uint64_t received);

  std::size_t buffered() const { return pending_.size() - offset_; }
  std::uint64_t written() const { return written_; }
  // Bytes wait and the credit would take some: worth waking for the socket's room.
  bool wantsRoom() const { return buffered() > 0 && written_ < allowed_; }
  int fd() const { return fd_.get(); }

 private:
  // Bytes written, 0 when the socket or the credit is full, nullopt when the reader has gone.
  std::optional<std::size_t> write(const std::uint8_t* data, std::size_t size);

  OwnedFd fd_;
  std::size_t window_;
  std::vector<std::uint8_t> pending_;
  std::size_t offset_ = 0;
  std::uint64_t written_ = 0;
  std::uint64_t received_ = 0;
  std::uint64_t allowed_ = window_;
};

}  // namespace velmora::http
