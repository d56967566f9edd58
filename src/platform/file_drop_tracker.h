#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::platform {

// Turns the window system's drag-and-drop callbacks for one drag at a time into the window's
// file-drop events. Free of GTK so that its order rules can be tested on their own; the window
// layer and the test build's drop command feed it through the same entry points.
class FileDropTracker {
 public:
  struct Position {
    double x = 0, y = 0;  // physical pixels, relative to the page area
    bool operator==(const Position&) const = default;
  };
  struct Event {
    enum class Kind { Enter, Over, Drop, Leave } kind;
    std::vector<std::string> paths;  // Enter and Drop
    Position position;               // all but Leave
  };
  using Sink = std::function<void(const Event&)>;

  // What the window layer does with the drag after a callback.
  enum class Action {
    Pass,         // not ours: let the web view handle it
    RequestData,  // ours for now: ask the source for its uri list
    Accept,       // ours: report that a copy would be accepted
    Finish,       // the drop is complete and taken
    Reject,       // the drop is complete and not taken (no usable data)
    Wait,         // the drop waits for the data that was requested
  };

  explicit FileDropTracker(Sink sink) : sink_(std::move(sink)) {}

  // Positions are in logical pixels; `scale` (the window's integer scale factor) makes them
  // physical.
  Action motion(double x, double y, int scale);
  // The uri list arrived, reduced to local file paths (empty: the drag carries no files).
  Action dataReceived(std::vector<std::string> paths);
  // The pointer left, or the drop is about to follow: the leave is held until flushLeave().
  Action leave();
  // Called once the window system has delivered what it queued with the leave; sends the held
  // leave unless a drop took its place. Returns true when it sent one.
  bool flushLeave();
  Action drop(double x, double y, int scale);
  // Forgets the current drag (a new drag context replaced it).
  void reset();

  bool leavePending() const { return leavePending_; }
  bool idle() const { return state_ == State::Idle; }

 private:
  enum class State { Idle, Waiting, Entered, Declined };
  static Position physical(double x, double y, int scale);
  void emit(Event::Kind kind, Position p, bool withPaths);

  Sink sink_;
  State state_ = State::Idle;
  bool leavePending_ = false;
  Position position_;
  std::optional<Position> pendingDrop_;
  std::vector<std::string> paths_;
};

}  // namespace velmora::platform
