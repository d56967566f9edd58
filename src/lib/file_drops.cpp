/*
 * Translates drag-and-drop events from the window into the named events the page listens for.
 */
#include "lib/file_drops.h"

namespace velmora::shell {

// The returned sink holds both arguments by reference, so they must outlive it.
platform::FileDropTracker::Sink fileDropSink(bridge::Host& host, permissions::DroppedPaths& scope) {
  return [&host, &scope](const platform::FileDropTracker::Event& e) {
    using Kind = platform::FileDropTracker::Event::Kind;
    nlohmann::json position = {{"x", e.position.x}, {"y", e.position.y}};
    switch (e.kind) {
      case Kind::Enter:
        host.emit(std::string(kDragEnterEvent), {{"paths", e.paths}, {"position", position}});
        break;
      case Kind::Over:
        // Paths are sent on enter and drop only; a move carries just the position.
        host.emit(std::string(kDragOverEvent), {{"position", position}});
        break;
      case Kind::Drop:
        for (const auto& p : e.paths) scope.add(p);
        host.emit(std::string(kDragDropEvent), {{"paths", e.paths}, {"position", position}});
        break;
      case Kind::Leave:
        // Leaving has no position or paths, so the payload is null.
        host.emit(std::string(kDragLeaveEvent), nullptr);
        break;
    }
  };
}

}  // namespace velmora::shell
