// For tests: a request of the web view as the window hands it to the bridge, answered in memory.
#pragma once
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/web_window.h"

namespace velmora::bridge::testing {

// The code under test answers through respond() or respondStream(), possibly on another thread,
// while the test blocks in answer(). mu_ guards the status, text and stream; the request fields
// are set at construction and read without it.
class FakeRequest final : public platform::SchemeRequest {
 public:
  FakeRequest(std::string method, std::string path, platform::Headers headers, std::string body, bool fromPage = true)
      : method_(std::move(method)), path_(std::move(path)), headers_(std::move(headers)), body_(body.begin(), body.end()),
        fromPage_(fromPage) {}

  const std::string& method() const override { return method_; }
  const std::string& path() const override { return path_; }
  const std::string& query() const override { return query_; }
  const platform::Headers& headers() const override { return headers_; }
  const std::vector<std::uint8_t>& body() const override { return body_; }
  // Leaves body_ empty, so a later body() or takeBody() sees no bytes.
  std::vector<std::uint8_t> takeBody() override { return std::move(body_); }
  bool fromPageOrigin() const override { return fromPage_; }
  void respond(int status, platform::Headers, std::vector<std::uint8_t> body) override {
    std::lock_guard lock(mu_);
    status_ = status;
    answer_.assign(body.begin(), body.end());
    cv_.notify_all();
  }

  void respondStream(int status, platform::Headers headers, OwnedFd body) override {
    {
      // The stream is stored before respond() sets the status, so a test woken from answer() finds
      // it in takeStream(). The lock ends with this block because respond() takes the same
      // non-recursive mutex.
      std::lock_guard lock(mu_);
      stream_ = std::move(body);
    }
    respond(status, std::move(headers), {});
  }
  // The reading end of a streamed answer (after answer()).
  OwnedFd takeStream() {
    std::lock_guard lock(mu_);
    return std::move(stream_);
  }

  // Waits for the answer: {status, body}.
  std::pair<int, std::string> answer() {
    std::unique_lock lock(mu_);
    // Status 0 means not answered yet. There is no timeout, so a request that gets no answer
    // blocks the test here.
    cv_.wait(lock, [&] { return status_ != 0; });
    return {status_, answer_};
  }

 private:
  std::string method_, path_, query_;
  platform::Headers headers_;
  std::vector<std::uint8_t> body_;
  bool fromPage_;
  std::mutex mu_;
  std::condition_variable cv_;
  int status_ = 0;
  std::string answer_;
  OwnedFd stream_;
};

}  // namespace velmora::bridge::testing
