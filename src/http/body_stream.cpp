#include "http/body_stream.h"

#include <algorithm>
#include <cstring>

namespace velmora::http {

BodyStream::~BodyStream() { abandon(); }

std::vector<BodyStream::Held> BodyStream::takeReleasable() {
  std::vector<Held> out;
  std::erase_if(held_, [&](Held& h) {
    if (received_ - consumed_ > window_ && consumed_ < h.end) return false;
    out.push_back(std::move(h));
    return true;
  });
  return out;
}

void BodyStream::push(std::vector<std::uint8_t> chunk, bool last, Accepted accepted) {
  std::function<void()> wake;
  std::string refusal;
  {
    std::lock_guard lock(mu_);
    if (abandoned_) {
      accepted(false, {});
      return;
    }
    if (!failure_.empty() || ended_) {
      refusal = failure_.empty() ? "the request body has already ended" : failure_;
    } else if (received_ + chunk.size() > length_) {
      failure_ = refusal = "the request body is longer than its announced length";
    } else if (last && received_ + chunk.size() != length_) {
      failure_ = refusal = "the request body is shorter than its announced length";
    }
    if (refusal.empty()) {
      received_ += chunk.size();
      ended_ = last || received_ == length_;
      if (!chunk.empty()) chunks_.push_back(std::move(chunk));
      // Answered at once while the buffer is within the window, otherwise once curl caught up.
      held_.push_back({received_, std::move(accepted)});
    }
    if (readerWaiting_) {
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
    if (copied == 0 && consumed_ < length_) {
      readerWaiting_ = true;
      result = Read::Wait;
    }
    ready = takeReleasable();
  }
  for (auto& h : ready) h.accepted(true, {});
  return result;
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
    held.swap(held_);
    wake_ = nullptr;
  }
  for (auto& h : held) h.accepted(false, {});
}

}  // namespace velmora::http
