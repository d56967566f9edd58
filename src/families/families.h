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

// Runs on the main thread right before the process ends for an installed update; whoever owns
// the page's cookie jar registers its flush here. No hook: nothing to do.
void setBeforeUpdateExit(std::function<void()> hook);
void runBeforeUpdateExit();
}  // namespace velmora::families
