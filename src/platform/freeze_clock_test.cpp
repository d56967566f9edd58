#include "platform/freeze_clock.h"

#include <gtest/gtest.h>

#include <optional>

using namespace velmora::platform;
using namespace std::chrono_literals;
using Action = FreezeClock::Action;

namespace {

// Drives a clock through time in 100 ms steps, as the watchdog's timer does, answering each
// ping `answerAfter` after it went out (never when unset) as long as it went out before
// `stopAnsweringAt`.
struct PageRun {
  FreezeClock clock{10s, 1s, 10s, 45s};
  FreezeClock::TimePoint t0 = FreezeClock::TimePoint{} + 1h;

  // Returns the time of End, or -1 ms when the page was never ended.
  std::chrono::milliseconds until(std::chrono::milliseconds end, std::optional<std::chrono::milliseconds> answerAfter,
                                  std::chrono::milliseconds stopAnsweringAt) {
    std::optional<std::pair<std::uint64_t, std::chrono::milliseconds>> pending;
    for (auto ms = 0ms; ms <= end; ms += 100ms) {
      const auto now = t0 + ms;
      if (pending && answerAfter && ms >= pending->second + *answerAfter && pending->second < stopAnsweringAt) {
        clock.answered(pending->first, now);
        pending.reset();
      }
      const Action a = clock.tick(now);
      if (a == Action::Ping) pending = {{clock.pingSent(now), ms}};
      if (a == Action::End) return ms;
    }
    return -1ms;
  }
};

}  // namespace

TEST(FreezeClock, EndsAPageThatStopsAnsweringWithoutAnyInput) {
  struct Case {
    const char* what;
    std::optional<std::chrono::milliseconds> answerAfter;
    std::chrono::milliseconds stopAnsweringAt;
    std::chrono::milliseconds endedAt;  // -1 ms: never
  };
  const Case cases[] = {
      {"answers at once, forever", 0ms, std::chrono::milliseconds::max(), -1ms},
      {"answers slowly but within the limit", 9s, std::chrono::milliseconds::max(), -1ms},
      {"frozen from the start", std::nullopt, 0ms, 10s},
      {"freezes after 30 s", 100ms, 30s, 40s},
  };
  for (const auto& c : cases) {
    PageRun run;
    const auto ended = run.until(60s, c.answerAfter, c.stopAnsweringAt);
    if (c.endedAt < 0ms) {
      EXPECT_EQ(ended, -1ms) << c.what;
    } else {
      // Ended one limit after the first unanswered ping, which goes out within a ping interval.
      EXPECT_GE(ended, c.endedAt) << c.what;
      EXPECT_LE(ended, c.endedAt + 1100ms) << c.what;
    }
  }
}

TEST(FreezeClock, PingsAboutOnceAPingIntervalAndOneAtATime) {
  FreezeClock clock(10s, 1s, 10s, 45s);
  const auto t = FreezeClock::TimePoint{} + 1h;
  ASSERT_EQ(clock.tick(t), Action::Ping);
  const auto first = clock.pingSent(t);
  EXPECT_EQ(clock.tick(t + 500ms), Action::None);  // still out
  clock.answered(first, t + 600ms);
  EXPECT_EQ(clock.tick(t + 1500ms), Action::None);  // answered 0.9 s ago
  EXPECT_EQ(clock.tick(t + 1600ms), Action::Ping);
}

TEST(FreezeClock, AStaleAnswerDoesNotCountForTheCurrentPing) {
  FreezeClock clock(10s, 1s, 10s, 45s);
  const auto t = FreezeClock::TimePoint{} + 1h;
  clock.tick(t);
  const auto before = clock.pingSent(t);
  clock.reset(t + 1s);  // the process was ended
  clock.tick(t + 2s);
  clock.pingSent(t + 2s);
  clock.answered(before, t + 3s);
  EXPECT_EQ(clock.tick(t + 11s), Action::None);
  EXPECT_EQ(clock.tick(t + 12s), Action::End);
}

TEST(FreezeClock, WebKitsOwnReportStillEndsThePageAfterTheLimit) {
  FreezeClock clock(10s, 1s, 10s, 45s);
  const auto t = FreezeClock::TimePoint{} + 1h;
  clock.webKitReports(false, t);
  EXPECT_NE(clock.tick(t + 9900ms), Action::End);
  EXPECT_EQ(clock.tick(t + 10s), Action::End);
  // Nothing more once ended, until the process is gone.
  EXPECT_EQ(clock.tick(t + 11s), Action::None);
  clock.reset(t + 12s);
  EXPECT_FALSE(clock.ended());
  EXPECT_EQ(clock.tick(t + 13s), Action::Ping);
}

TEST(FreezeClock, AnAnsweredPingOrWebKitsRecoveryOutweighsItsReport) {
  FreezeClock clock(10s, 1s, 10s, 45s);
  const auto t = FreezeClock::TimePoint{} + 1h;
  clock.webKitReports(false, t);
  clock.tick(t + 5s);
  clock.answered(clock.pingSent(t + 5s), t + 6s);  // the page ran script at 6 s
  EXPECT_EQ(clock.tick(t + 15s), Action::Ping);
  clock.pingSent(t + 15s);
  EXPECT_EQ(clock.tick(t + 15900ms), Action::None);
  EXPECT_EQ(clock.tick(t + 16s), Action::End);

  FreezeClock recovered(10s, 1s, 10s, 45s);
  recovered.webKitReports(false, t);
  recovered.webKitReports(true, t + 2s);
  recovered.answered(recovered.pingSent(t + 2s), t + 2s);
  EXPECT_NE(recovered.tick(t + 12s), Action::End);
}

TEST(FreezeClock, AScriptDialogExcusesThePingsUntilOneIsAnswered) {
  const auto t = FreezeClock::TimePoint{} + 1h;
  // Shown while a ping is out, and shown between pings: the page waits on the user either way.
  for (bool pingOut : {true, false}) {
    FreezeClock clock(10s, 1s, 10s, 45s);
    ASSERT_EQ(clock.tick(t), Action::Ping);
    auto ping = clock.pingSent(t);
    if (!pingOut) {
      clock.answered(ping, t + 100ms);
      clock.dialogShown();
      ASSERT_EQ(clock.tick(t + 1200ms), Action::Ping);
      ping = clock.pingSent(t + 1200ms);
    } else {
      clock.dialogShown();
    }
    EXPECT_EQ(clock.tick(t + 70s), Action::None) << pingOut;
    clock.answered(ping, t + 71s);  // the dialog closed and the page ran the ping
    ASSERT_EQ(clock.tick(t + 72s), Action::Ping);
    clock.pingSent(t + 72s);  // never answered: the page froze after its dialog
    EXPECT_EQ(clock.tick(t + 81900ms), Action::None) << pingOut;
    EXPECT_EQ(clock.tick(t + 82s), Action::End) << pingOut;
  }
}

TEST(FreezeClock, ALoadingDocumentHasLongerToAnswerAndANewOneDropsThePingOut) {
  const auto t = FreezeClock::TimePoint{} + 1h;
  FreezeClock clock(10s, 1s, 10s, 45s);
  clock.documentLoading(true, t);
  ASSERT_EQ(clock.tick(t), Action::Ping);
  clock.pingSent(t);
  EXPECT_EQ(clock.tick(t + 30s), Action::None);  // parsing the page's script on a busy machine
  EXPECT_EQ(clock.tick(t + 45s), Action::End);   // but not for ever

  FreezeClock loaded(10s, 1s, 10s, 45s);
  loaded.documentLoading(true, t);
  loaded.tick(t);
  loaded.pingSent(t);
  loaded.documentLoading(false, t + 20s);  // loaded: the ping out is timed from here, at 10 s
  EXPECT_EQ(loaded.tick(t + 29900ms), Action::None);
  EXPECT_EQ(loaded.tick(t + 30s), Action::End);

  FreezeClock navigated(10s, 1s, 10s, 45s);
  navigated.tick(t);
  const auto old = navigated.pingSent(t);
  navigated.documentLoading(true, t + 5s);  // the old document may never answer
  EXPECT_EQ(navigated.tick(t + 5s), Action::Ping);
  navigated.pingSent(t + 5s);
  navigated.answered(old, t + 6s);  // too late to count for the new one
  navigated.documentLoading(false, t + 7s);
  EXPECT_EQ(navigated.tick(t + 16900ms), Action::None);
  EXPECT_EQ(navigated.tick(t + 17s), Action::End);
}

TEST(FreezeClock, APageNobodyTouchesHasLongerThanOneWebKitFoundUnresponsive) {
  const auto t = FreezeClock::TimePoint{} + 1h;
  FreezeClock quiet(10s, 1s, 30s, 45s);
  quiet.tick(t);
  quiet.pingSent(t);
  EXPECT_EQ(quiet.tick(t + 29900ms), Action::None);  // busy with its own work, nobody waiting
  EXPECT_EQ(quiet.tick(t + 30s), Action::End);
  EXPECT_EQ(quiet.endedAfter(), 30s);

  FreezeClock touched(10s, 1s, 30s, 45s);
  touched.tick(t);
  touched.pingSent(t);
  touched.webKitReports(false, t + 2s);  // input went unanswered
  EXPECT_EQ(touched.tick(t + 11900ms), Action::None);
  EXPECT_EQ(touched.tick(t + 12s), Action::End);
  EXPECT_EQ(touched.endedAfter(), 10s);
}
