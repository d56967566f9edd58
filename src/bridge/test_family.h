#pragma once
#include <memory>
#include <string>

#include "lib/shell_builder.h"
#include "platform/file_drop_tracker.h"

namespace velmora::bridge {
// `drops`: the tracker the window feeds, driven by "file_drop" as the window system would.
// `invokeKey`: handed out by "invoke_key", so the suite can play a frame that knows it.
std::unique_ptr<shell::CommandFamily> makeTestFamily(platform::FileDropTracker* drops = nullptr, std::string invokeKey = {});
}
