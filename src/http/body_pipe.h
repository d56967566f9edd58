#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "common/owned_fd.h"

namespace velmora::http {

// The writing end of a response body handed to the web view as one stream: bytes go into a
// local socket as fast as the reader takes them, the rest waits here. Engine thread only.
class BodyPipe {
 public:
  // A connected pair: the reading end for the web view, the pipe on the writing end.
  static std::optional<std::pair<OwnedFd, BodyPipe>> open();

  explicit BodyPipe(OwnedFd fd) : fd_(std::move(fd)) {}
  BodyPipe(BodyPipe&&) = default;
  BodyPipe& operator=(BodyPipe&&) = default;

  // False once the reader has gone: nothing more can be delivered.
  bool append(const std::uint8_t* data, std::size_t size);
  // Writes what waits, as far as the socket takes it; false once the reader has gone.
  bool flush();
  std::size_t buffered() const { return pending_.size() - offset_; }
  int fd() const { return fd_.get(); }

 private:
  // Bytes written, 0 when the socket is full, nullopt when the reader has gone.
  std::optional<std::size_t> write(const std::uint8_t* data, std::size_t size);

  OwnedFd fd_;
  std::vector<std::uint8_t> pending_;
  std::size_t offset_ = 0;
};

}  // namespace velmora::http
