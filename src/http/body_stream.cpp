/*
 * Reorders pushed body chunks by offset and hands them to a single reader as one contiguous
 * stream. push checks a chunk through placeChunk, which puts it in chunks_ or parks it in ahead_
 * behind a gap; read drains chunks_ and advances consumed_. Both then call takeReleasable to find
 * the pushes that may be answered. The first bad chunk sets failure_, which every later read and
 * push reports until the stream is abandoned.
 */
#include "http/body_stream.h"

#include <algorithm>
#include <cstring>

namespace velmora::http {

BodyStream::~BodyStream() { abandon(); }

std::vector<BodyStream::Held> BodyStream::takeReleasable() {
  std::vector<Held> out;
  // Contiguous bytes not yet read plus those parked past a gap. With a window of 150, 300 received
  // and 192 consumed leave 108, so every held push is released.
  const std::uint64_t buffered = received_ - consumed_ + aheadBytes_;
  std::erase_if(held_, [&](Held& h) {
    if (buffered > window_ && consumed_ < h.end) return false;
    out.push_back(std::move(h));
    return true;
  });
  return out;
}

std::string BodyStream::placeChunk(std::uint64_t offset, std::vector<std::uint8_t>& chunk, bool last) {
  // Compared by subtraction, because offset + chunk.size() could wrap around for a huge offset.
  if (offset > length_ || chunk.size() > length_ - offset) return "the request body is longer than its announced length";
  const std::uint64_t end = offset + chunk.size();
  if (last && end != length_) return "the request body is shorter than its announced length";
  // Waiting chunks never overlap each other, so only the two neighbours need checking. With 100 to
  // 160 waiting, a chunk at 150 is caught by the one before it, since 100 + 60 is past 150.
  auto next = ahead_.lower_bound(offset);
  bool overlaps = offset < received_ || (next != ahead_.end() && next->first < end);
  if (next != ahead_.begin() && !overlaps) {
    auto before = std::prev(next);
    overlaps = before->first + before->second.size() > offset;
  }
  if (overlaps) return "the request body's chunks overlap";
  // A well-behaved page has only a few chunks in flight; anything further ahead is not buffered.
  if (offset - received_ > window_) return "a request body chunk arrived too far ahead of the rest";
  if (offset == received_) {
    received_ = end;
    if (!chunk.empty()) chunks_.push_back(std::move(chunk));
    // Filling a gap may connect several waiting chunks, so the loop goes on until the next gap.
    while (!ahead_.empty() && ahead_.begin()->first == received_) {
      auto node = ahead_.extract(ahead_.begin());
      received_ += node.mapped().size();
      aheadBytes_ -= node.mapped().size();
      chunks_.push_back(std::move(node.mapped()));
    }
  } else if (!chunk.empty()) {
    aheadBytes_ += chunk.size();
    ahead_.emplace(offset, std::move(chunk));
  }
  ended_ = received_ == length_;
  return {};
}

void BodyStream::push(std::uint64_t offset, std::vector<std::uint8_t> chunk, bool last, Accepted accepted) {
  std::function<void()> wake;
  std::string refusal;
  {
    std::lock_guard lock(mu_);
    if (abandoned_) {
      accepted(false, {});
      return;
    }
    const std::uint64_t end = offset + chunk.size();
    // A push after the end is refused without setting failure_, so the bytes already accepted stay
    // readable.
    if (!failure_.empty() || ended_) {
      refusal = failure_.empty() ? "the request body has already ended" : failure_;
    } else {
      failure_ = refusal = placeChunk(offset, chunk, last);
    }
    // Answered at once while the buffer is within the window, otherwise once curl caught up.
    if (refusal.empty()) held_.push_back({end, std::move(accepted)});
    if (readerWaiting_) {
      // Cleared so that one wait gives one wake. A chunk parked behind a gap wakes the reader too,
      // which then simply waits again.
      readerWaiting_ = false;
      wake = wake_;
    }
  }
  if (!refusal.empty()) accepted(false, refusal);
  std::vector<Held> ready;
  {
    std::lock_guard lock(mu_);
    ready = takeReleasable();
  }
  // Callbacks run after the lock is released, so they may call back into this stream.
  for (auto& h : ready) h.accepted(true, {});
  if (wake) wake();
}

BodyStream::Read BodyStream::read(std::uint8_t* out, std::size_t size, std::size_t& copied, std::string& failure) {
  std::vector<Held> ready;
  Read result = Read::Bytes;
  copied = 0;
  {
    std::lock_guard lock(mu_);
    if (!failure_.empty()) {
      failure = failure_;
      return Read::Failed;
    }
    while (copied < size && !chunks_.empty()) {
      auto& front = chunks_.front();
      std::size_t n = std::min(size - copied, front.size() - frontOffset_);
      std::memcpy(out + copied, front.data() + frontOffset_, n);
      copied += n;
      frontOffset_ += n;
      if (frontOffset_ == front.size()) {
        chunks_.pop_front();
        frontOffset_ = 0;
      }
    }
    consumed_ += copied;
    // Zero bytes with Read::Bytes means the end, so an empty buffer before length_ must be
    // reported as Wait instead.
    if (copied == 0 && consumed_ < length_) {
      readerWaiting_ = true;
      result = Read::Wait;
    }
    ready = takeReleasable();
  }
  for (auto& h : ready) h.accepted(true, {});
  return result;
}

bool BodyStream::finished() {
  std::lock_guard lock(mu_);
  return ended_ || abandoned_ || !failure_.empty();
}

bool BodyStream::untouched() {
  std::lock_guard lock(mu_);
  return consumed_ == 0;
}

void BodyStream::setWake(std::function<void()> wake) {
  std::lock_guard lock(mu_);
  wake_ = std::move(wake);
}

void BodyStream::abandon() {
  std::vector<Held> held;
  {
    std::lock_guard lock(mu_);
    if (abandoned_) return;
    abandoned_ = true;
    chunks_.clear();
    ahead_.clear();
    aheadBytes_ = 0;
    // Moved out so the pending pushes can be answered once the lock is gone.
    held.swap(held_);
    wake_ = nullptr;
  }
  for (auto& h : held) h.accepted(false, {});
}

}  // namespace velmora::http
