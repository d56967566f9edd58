#pragma once
#include <functional>
#include <memory>

#include "lib/shell_builder.h"

namespace velmora::families {
std::unique_ptr<shell::CommandFamily> makeOpenerFamily(bool interceptLinks);
std::unique_ptr<shell::CommandFamily> makeUpdaterFamily();
std::unique_ptr<shell::CommandFamily> makeHttpFamily();
std::unique_ptr<shell::CommandFamily> makeFsFamily();

// For tests: how many request and body ids the http family keeps entries for.
std::size_t httpTrackedIds(shell::CommandFamily& httpFamily);

// Runs on the main thread before the process ends for an installed update: the hook lets the page
// finish its saves and keeps its cookies, then calls `exit`. No hook: `exit` runs at once.
using BeforeUpdateExit = std::function<void(std::function<void()> exit)>;
void setBeforeUpdateExit(BeforeUpdateExit hook);
void runBeforeUpdateExit(std::function<void()> exit);
}  // namespace velmora::families
