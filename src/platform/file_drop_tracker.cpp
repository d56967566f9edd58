/*
 * Follows one drag through a small state machine and reports it to the sink as enter, over, drop
 * and leave events. The first motion asks for the data, and no event is sent until file paths
 * arrive. A leave is only noted, since a drop may follow it; flushLeave() later sends it unless a
 * motion or drop has cancelled it. A drag without files is declined and passed on until it leaves
 * or drops.
 */
#include "platform/file_drop_tracker.h"

namespace velmora::platform {

FileDropTracker::Position FileDropTracker::physical(double x, double y, int scale) {
  // A scale of zero or less counts as 1.
  const double s = scale > 0 ? scale : 1;
  return {x * s, y * s};
}

void FileDropTracker::emit(Event::Kind kind, Position p, bool withPaths) {
  if (!sink_) return;
  Event e{kind, withPaths ? paths_ : std::vector<std::string>{}, p};
  sink_(e);
}

// position_ is kept, since the first motion of the next drag overwrites it.
void FileDropTracker::reset() {
  state_ = State::Idle;
  leavePending_ = false;
  pendingDrop_.reset();
  paths_.clear();
}

FileDropTracker::Action FileDropTracker::motion(double x, double y, int scale) {
  const Position p = physical(x, y, scale);
  switch (state_) {
    case State::Idle:
      position_ = p;
      state_ = State::Waiting;
      return Action::RequestData;
    case State::Waiting:
      // No "over" before "enter": the enter carries the latest position instead.
      position_ = p;
      leavePending_ = false;
      return Action::Accept;
    case State::Entered:
      position_ = p;
      // The pointer is back, so the held leave no longer applies.
      leavePending_ = false;
      emit(Event::Kind::Over, p, false);
      return Action::Accept;
    case State::Declined:
      return Action::Pass;
  }
  return Action::Pass;
}

FileDropTracker::Action FileDropTracker::dataReceived(std::vector<std::string> paths) {
  if (state_ != State::Waiting) return Action::Pass;  // not an answer to our request
  if (paths.empty()) {
    // After a drop nothing more follows, so the tracker goes straight to Idle. Otherwise it stays
    // Declined, so that further motion does not request the data again.
    const bool dropping = pendingDrop_.has_value();
    state_ = dropping ? State::Idle : State::Declined;
    pendingDrop_.reset();
    leavePending_ = false;
    return dropping ? Action::Reject : Action::Pass;
  }
  paths_ = std::move(paths);
  if (pendingDrop_) {
    // The page gets its enter first, at the last motion's position, then the drop at its own.
    emit(Event::Kind::Enter, position_, true);
    emit(Event::Kind::Drop, *pendingDrop_, true);
    reset();
    return Action::Finish;
  }
  if (leavePending_) {
    // Left before the data came: the page never saw this drag.
    reset();
    return Action::Accept;
  }
  state_ = State::Entered;
  emit(Event::Kind::Enter, position_, true);
  return Action::Accept;
}

FileDropTracker::Action FileDropTracker::leave() {
  switch (state_) {
    case State::Idle:
      return Action::Pass;
    case State::Declined:
      reset();
      return Action::Pass;
    case State::Waiting:
    case State::Entered:
      leavePending_ = true;
      return Action::Accept;
  }
  return Action::Pass;
}

bool FileDropTracker::flushLeave() {
  if (!leavePending_) return false;
  // Read before reset(), which sets the state to Idle.
  const bool entered = state_ == State::Entered;
  reset();
  if (entered) emit(Event::Kind::Leave, {}, false);
  return entered;
}

FileDropTracker::Action FileDropTracker::drop(double x, double y, int scale) {
  const Position p = physical(x, y, scale);
  leavePending_ = false;
  switch (state_) {
    case State::Idle:
      return Action::Pass;
    case State::Declined:
      reset();
      return Action::Pass;
    case State::Waiting:
      pendingDrop_ = p;
      return Action::Wait;
    case State::Entered:
      // Must precede reset(), which clears the paths the event carries.
      emit(Event::Kind::Drop, p, true);
      reset();
      return Action::Finish;
  }
  return Action::Pass;
}

}  // namespace velmora::platform
