#pragma once
#include <chrono>
#include <cstdint>
#include <optional>

namespace velmora::platform {

// When a page counts as frozen. WebKit checks its web process only when it sends the process
// input, so a page that stops answering while nobody touches it would never be noticed; the host
// therefore pings the page itself (a trivial script evaluation) and times the answer. The page is
// frozen once WebKit has reported it unresponsive for `limit` with no ping answered meanwhile (as
// with input), or a ping has gone unanswered for `pingLimit`, longer: a page nobody touches may be
// busy with its own work (a first render of thousands of nodes on a busy machine) for many
// seconds. While a document loads, a ping has `loadingLimit`, since the first parse of the page's
// script alone can take that long. Plain logic: the caller supplies the time.
class FreezeClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::milliseconds;

  enum class Action { None, Ping, End };

  FreezeClock(Duration limit, Duration pingEvery, Duration pingLimit, Duration loadingLimit)
      : limit_(limit), pingEvery_(pingEvery), pingLimit_(pingLimit), loadingLimit_(loadingLimit) {}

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
  // How long the page had gone without an answer when it was ended: the limit that applied.
  Duration endedAfter() const { return endedAfter_; }

 private:
  Duration limit_;
  Duration pingEvery_;
  Duration pingLimit_;
  Duration loadingLimit_;
  Duration endedAfter_{0};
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
