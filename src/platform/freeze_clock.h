#pragma once
#include <chrono>
#include <cstdint>
#include <optional>

namespace velmora::platform {

// When a page counts as frozen. WebKit checks its web process only when it sends the process
// input, so a page that stops answering while nobody touches it would never be noticed; the host
// therefore pings the page itself (a trivial script evaluation) and times the answer. The page is
// frozen once a ping has gone unanswered for `limit`, or WebKit has reported it unresponsive for
// `limit` with no ping answered meanwhile. While a document loads, a ping has `loadingLimit`: on
// a busy machine the first parse of the page's script alone can hold its thread for many seconds.
// Plain logic: the caller supplies the time.
class FreezeClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::milliseconds;

  enum class Action { None, Ping, End };

  FreezeClock(Duration limit, Duration pingEvery, Duration loadingLimit) : limit_(limit), pingEvery_(pingEvery), loadingLimit_(loadingLimit) {}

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

  // A document began (a load started or committed) or finished loading. A new document drops the
  // ping out: the old one may never answer it. At the end of a load the ping out is timed anew.
  void documentLoading(bool loading, TimePoint now);

  // The web process is gone (ended or crashed): nothing is outstanding any more.
  void reset(TimePoint now);

  bool ended() const { return ended_; }

 private:
  Duration limit_;
  Duration pingEvery_;
  Duration loadingLimit_;
  bool loading_ = false;
  std::uint64_t nextPing_ = 1;
  std::optional<std::uint64_t> outstanding_;
  TimePoint outstandingSince_{};
  bool dialog_ = false;  // shown since the last answer
  std::optional<TimePoint> lastAnswer_;
  std::optional<TimePoint> unresponsiveSince_;
  bool ended_ = false;
};

}  // namespace velmora::platform
