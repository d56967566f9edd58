#pragma once
#include <chrono>
#include <cstdint>
#include <optional>

namespace velmora::platform {

// When a page counts as frozen. WebKit checks its web process only when it sends the process
// input, so a page that stops answering while nobody touches it would never be noticed; the host
// therefore pings the page itself (a trivial script evaluation) and times the answer. The page is
// frozen once a ping has gone unanswered for `limit`, or WebKit has reported it unresponsive for
// `limit` with no ping answered meanwhile. Plain logic: the caller supplies the time.
class FreezeClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::milliseconds;

  enum class Action { None, Ping, End };

  FreezeClock(Duration limit, Duration pingEvery) : limit_(limit), pingEvery_(pingEvery) {}

  // What to do now: send a ping, end the page, or nothing. After End, nothing until `reset`.
  Action tick(TimePoint now);

  // A ping went out; its answer is reported with the same number.
  std::uint64_t pingSent(TimePoint now);
  // The ping's answer arrived (a result or an error: either way the page's thread ran).
  void answered(std::uint64_t ping, TimePoint now);

  void webKitReports(bool responsive, TimePoint now);

  // A script dialog holds the page's thread on the user: no ping is held against the page until
  // one is answered again. WebKit's own check stops for dialogs too.
  void dialogShown();

  // The web process is gone (ended or crashed): nothing is outstanding any more.
  void reset(TimePoint now);

  bool ended() const { return ended_; }

 private:
  Duration limit_;
  Duration pingEvery_;
  std::uint64_t nextPing_ = 1;
  std::optional<std::uint64_t> outstanding_;
  TimePoint outstandingSince_{};
  bool dialog_ = false;  // shown since the last answer
  std::optional<TimePoint> lastAnswer_;
  std::optional<TimePoint> unresponsiveSince_;
  bool ended_ = false;
};

}  // namespace velmora::platform
