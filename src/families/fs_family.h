#pragma once
#include <filesystem>
#include <functional>
#include <memory>

#include "lib/shell_builder.h"
#include "families/write_sessions.h"
#include "permissions/fs_scope.h"

namespace velmora::families {

// The paths dropped on the window during this run: the read scope of "plugin:fs|read_file".
permissions::DroppedPaths& droppedPaths();

struct FsFamilyOptions {
  // The Downloads folder, asked for at each write (the user may change it while we run).
  std::function<std::filesystem::path()> downloadsDir;
  permissions::DroppedPaths* dropped = nullptr;  // nullptr: droppedPaths()
  WriteSessions::Limits writeLimits;
};
std::unique_ptr<shell::CommandFamily> makeFsFamily(FsFamilyOptions options);

}  // namespace velmora::families
