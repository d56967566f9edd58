/*
 * Drives the tracker with sequences of callbacks and compares both the returned actions and the
 * events sent. The recorder turns each event into a short text, so a whole drag can be checked as
 * one list, order included. The cases vary when the data arrives relative to motion, leave and
 * drop, because that timing decides which events the page sees.
 */
#include "platform/file_drop_tracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::platform {
namespace {

using Action = FileDropTracker::Action;

// Records events as short text: "enter a,b @1,2", "over @3,4", "drop a @5,6", "leave".
struct Recorder {
  // Declared before the tracker so that it outlives it. The sink captures this, so a copied
  // Recorder would still write to the original's list.
  std::vector<std::string> seen;
  FileDropTracker tracker{[this](const FileDropTracker::Event& e) {
    auto pos = [&] {
      // Drops any fraction, so the texts compare whole pixels only.
      auto n = [](double v) { return std::to_string(static_cast<long long>(v)); };
      return " @" + n(e.position.x) + "," + n(e.position.y);
    };
    std::string paths;
    // The first path follows a space and later ones a comma, giving "enter /a,/b @10,20".
    for (const auto& p : e.paths) paths += (paths.empty() ? " " : ",") + p;
    switch (e.kind) {
      case FileDropTracker::Event::Kind::Enter: seen.push_back("enter" + paths + pos()); break;
      case FileDropTracker::Event::Kind::Over: seen.push_back("over" + pos()); break;
      case FileDropTracker::Event::Kind::Drop: seen.push_back("drop" + paths + pos()); break;
      case FileDropTracker::Event::Kind::Leave: seen.push_back("leave"); break;
    }
  }};
};

TEST(FileDropTracker, EnterOverLeave) {
  Recorder r;
  EXPECT_EQ(r.tracker.motion(10, 20, 1), Action::RequestData);
  EXPECT_EQ(r.tracker.dataReceived({"/a", "/b"}), Action::Accept);
  EXPECT_EQ(r.tracker.motion(11, 21, 1), Action::Accept);
  EXPECT_EQ(r.tracker.motion(12, 22, 1), Action::Accept);
  EXPECT_EQ(r.tracker.leave(), Action::Accept);
  // True means a leave was sent, which happens only when the page had seen an enter.
  EXPECT_TRUE(r.tracker.flushLeave());
  EXPECT_EQ(r.seen, (std::vector<std::string>{"enter /a,/b @10,20", "over @11,21", "over @12,22", "leave"}));
  EXPECT_TRUE(r.tracker.idle());
}

TEST(FileDropTracker, TheLeaveBeforeADropIsSwallowed) {
  Recorder r;
  r.tracker.motion(1, 1, 1);
  r.tracker.dataReceived({"/x y/图.png", "/b"});
  r.tracker.motion(5, 6, 1);
  EXPECT_EQ(r.tracker.leave(), Action::Accept);
  EXPECT_EQ(r.tracker.drop(7, 8, 1), Action::Finish);
  // The drop cleared the held leave, so there is nothing to flush and "leave" is missing from the
  // list.
  EXPECT_FALSE(r.tracker.flushLeave());
  EXPECT_EQ(r.seen, (std::vector<std::string>{"enter /x y/图.png,/b @1,1", "over @5,6", "drop /x y/图.png,/b @7,8"}));
}

TEST(FileDropTracker, MotionBeforeTheDataGivesNoOverAndTheEnterHasTheLatestPosition) {
  Recorder r;
  EXPECT_EQ(r.tracker.motion(1, 1, 2), Action::RequestData);
  // Still waiting for the data, so only the stored position changes: 3,4 at scale 2 becomes the
  // 6,8 of the enter.
  EXPECT_EQ(r.tracker.motion(3, 4, 2), Action::Accept);
  EXPECT_TRUE(r.seen.empty());
  r.tracker.dataReceived({"/f"});
  EXPECT_EQ(r.seen, (std::vector<std::string>{"enter /f @6,8"}));  // physical = logical x scale
}

TEST(FileDropTracker, ADropBeforeTheDataWaitsForIt) {
  Recorder r;
  r.tracker.motion(2, 2, 1);
  r.tracker.leave();  // sent right before the drop
  EXPECT_EQ(r.tracker.drop(3, 3, 1), Action::Wait);
  // The drop has cancelled the leave. Had it stayed pending, this call would reset the tracker and
  // the data below would be passed on instead of finishing the drop.
  EXPECT_FALSE(r.tracker.flushLeave());
  EXPECT_EQ(r.tracker.dataReceived({"/f"}), Action::Finish);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"enter /f @2,2", "drop /f @3,3"}));
}

TEST(FileDropTracker, ADragWithoutFilesIsLeftToTheWebView) {
  Recorder r;
  r.tracker.motion(1, 1, 1);
  EXPECT_EQ(r.tracker.dataReceived({}), Action::Pass);
  EXPECT_EQ(r.tracker.motion(2, 2, 1), Action::Pass);
  EXPECT_EQ(r.tracker.dataReceived({"/later"}), Action::Pass);  // the web view's own request
  // This drop returns the declined tracker to Idle, which is why the motion below requests data
  // again.
  EXPECT_EQ(r.tracker.drop(3, 3, 1), Action::Pass);
  EXPECT_TRUE(r.seen.empty());
  // The next drag starts afresh.
  EXPECT_EQ(r.tracker.motion(4, 4, 1), Action::RequestData);
}

TEST(FileDropTracker, ADropWithoutDataIsRejectedQuietly) {
  Recorder r;
  r.tracker.motion(1, 1, 1);
  EXPECT_EQ(r.tracker.drop(2, 2, 1), Action::Wait);
  // The waiting drop needs an answer even without files, so the result is Reject rather than Pass,
  // and no enter is sent.
  EXPECT_EQ(r.tracker.dataReceived({}), Action::Reject);
  EXPECT_TRUE(r.seen.empty());
  EXPECT_TRUE(r.tracker.idle());
}

TEST(FileDropTracker, LeavingBeforeTheDataSendsNothing) {
  Recorder r;
  r.tracker.motion(1, 1, 1);
  r.tracker.leave();
  // Forgets the drag but returns false, since the page never got an enter. The late data then
  // finds the tracker idle.
  EXPECT_FALSE(r.tracker.flushLeave());
  EXPECT_EQ(r.tracker.dataReceived({"/late"}), Action::Pass);
  EXPECT_TRUE(r.seen.empty());
}

// When idle, only a motion starts a drag; data without a request is not taken either.
TEST(FileDropTracker, CallbacksWithoutADragArePassedOn) {
  Recorder r;
  EXPECT_EQ(r.tracker.leave(), Action::Pass);
  EXPECT_EQ(r.tracker.drop(1, 1, 1), Action::Pass);
  EXPECT_EQ(r.tracker.dataReceived({"/f"}), Action::Pass);
  EXPECT_FALSE(r.tracker.flushLeave());
  EXPECT_TRUE(r.seen.empty());
}

TEST(FileDropTracker, ReEnteringBeforeTheLeaveIsFlushedKeepsTheDrag) {
  Recorder r;
  r.tracker.motion(1, 1, 1);
  r.tracker.dataReceived({"/f"});
  r.tracker.leave();
  // This motion cancels the leave, so the paths survive for the drop and no second enter is sent.
  r.tracker.motion(2, 2, 1);
  EXPECT_FALSE(r.tracker.flushLeave());
  r.tracker.drop(3, 3, 1);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"enter /f @1,1", "over @2,2", "drop /f @3,3"}));
}

}  // namespace
}  // namespace velmora::platform
