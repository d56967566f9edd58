#pragma once
#include <string_view>

#include "bridge/host.h"
#include "permissions/fs_scope.h"
#include "platform/file_drop_tracker.h"

namespace velmora::shell {

// The window's drag-and-drop events as the page subscribes to them.
inline constexpr std::string_view kDragEnterEvent = "window://drag-enter";
inline constexpr std::string_view kDragOverEvent = "window://drag-over";
inline constexpr std::string_view kDragDropEvent = "window://drag-drop";
inline constexpr std::string_view kDragLeaveEvent = "window://drag-leave";

// Sends each tracked event to the page's listeners; dropped paths join the read scope first,
// so the page may read them as soon as it hears of the drop.
platform::FileDropTracker::Sink fileDropSink(bridge::Host& host, permissions::DroppedPaths& scope);

}  // namespace velmora::shell
