#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace velmora::http {

// A request body of known length that arrives in chunks while the transfer already runs.
// The page pushes chunks (any thread); curl's read callback drains them (engine thread).
// A push is answered once the buffered bytes are back under the window, so at most about
// window + one chunk sits in memory. Each chunk names its offset: the page keeps a few in
// flight, and one that overtakes another waits here until the bytes before it arrive.
class BodyStream {
 public:
  // wanted: true when more chunks are welcome, false when the body is no longer needed
  // (transfer ended, cancelled or redirected without it). error: the push was refused.
  using Accepted = std::function<void(bool wanted, std::string error)>;

  BodyStream(std::uint64_t length, std::size_t window) : length_(length), window_(window) {}
  ~BodyStream();
  BodyStream(const BodyStream&) = delete;
  BodyStream& operator=(const BodyStream&) = delete;

  std::uint64_t length() const { return length_; }

  // `last` marks the chunk that ends the body, wherever it arrives in the order.
  void push(std::uint64_t offset, std::vector<std::uint8_t> chunk, bool last, Accepted accepted);

  // Engine side. Copies up to `size` bytes; 0 at the end. `waiting` is set when nothing is
  // buffered yet (the reader pauses and `wake` runs once bytes arrive); `failed` carries the
  // text of a bad push.
  enum class Read { Bytes, Wait, Failed };
  Read read(std::uint8_t* out, std::size_t size, std::size_t& copied, std::string& failure);
  // Every byte arrived, or the body failed or was abandoned: no push is taken any more.
  bool finished();
  // Nothing read yet: a retry may start over.
  bool untouched();
  // Runs (from any thread) when bytes or a failure arrive for a reader that waits.
  void setWake(std::function<void()> wake);
  // The body is not needed any more: buffers go, pending and later pushes hear `wanted` false.
  void abandon();

 private:
  struct Held {
    std::uint64_t end;  // answered at the latest once consumed_ reaches this
    Accepted accepted;
  };
  std::vector<Held> takeReleasable();  // under mu_
  std::string placeChunk(std::uint64_t offset, std::vector<std::uint8_t>& chunk, bool last);  // under mu_

  std::mutex mu_;
  const std::uint64_t length_;
  const std::size_t window_;
  std::deque<std::vector<std::uint8_t>> chunks_;
  std::size_t frontOffset_ = 0;
  // received_: the contiguous bytes from the start; ahead_: chunks past a gap, by offset.
  std::uint64_t received_ = 0, consumed_ = 0;
  std::map<std::uint64_t, std::vector<std::uint8_t>> ahead_;
  std::uint64_t aheadBytes_ = 0;
  std::vector<Held> held_;
  std::function<void()> wake_;
  bool readerWaiting_ = false;
  bool abandoned_ = false;
  bool ended_ = false;
  std::string failure_;
};

}  // namespace velmora::http
