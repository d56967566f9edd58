#include "freeze_clock.h"

namespace velmora::platform {

FreezeClock::Action FreezeClock::tick(TimePoint now) {
  if (ended_) return Action::None;
  const Duration pingLimit = loading_ ? loadingLimit_ : pingLimit_;
  const bool pingLate = outstanding_ && !dialog_ && now - outstandingSince_ >= pingLimit;
  const bool webKitLate = unresponsiveSince_ && now - *unresponsiveSince_ >= limit_;
  if (pingLate || webKitLate) {
    ended_ = true;
    endedAfter_ = webKitLate ? limit_ : pingLimit;
    return Action::End;
  }
  if (outstanding_) return Action::None;
  if (lastAnswer_ && now - *lastAnswer_ < pingEvery_) return Action::None;
  return Action::Ping;
}

std::uint64_t FreezeClock::pingSent(TimePoint now) {
  outstanding_ = nextPing_++;
  outstandingSince_ = now;
  return *outstanding_;
}

void FreezeClock::answered(std::uint64_t ping, TimePoint now) {
  // An answer to an older ping (sent before a reset) says nothing of the page now.
  if (outstanding_ != ping) return;
  outstanding_.reset();
  lastAnswer_ = now;
  dialog_ = false;
  // The page has just run script: WebKit's mark of an unresponsive page counts from here.
  if (unresponsiveSince_) unresponsiveSince_ = now;
}

void FreezeClock::webKitReports(bool responsive, TimePoint now) {
  if (responsive) unresponsiveSince_.reset();
  else if (!unresponsiveSince_) unresponsiveSince_ = now;
}

void FreezeClock::documentLoading(bool loading, TimePoint now) {
  if (loading) outstanding_.reset();
  else if (outstanding_) outstandingSince_ = now;
  loading_ = loading;
}

void FreezeClock::dialogShown() { dialog_ = true; }

void FreezeClock::reset(TimePoint now) {
  outstanding_.reset();
  dialog_ = false;
  unresponsiveSince_.reset();
  lastAnswer_ = now;
  ended_ = false;
}

}  // namespace velmora::platform
