#pragma once
#include <functional>
#include <memory>
#include <string_view>

#include "app_config.h"

namespace velmora::shell {

// Writes the panic report for the current thread to stderr and ends the process with 101.
[[noreturn]] void panic(std::string_view message);

// Runtime start: installs the stack-overflow guard, runs appMain and turns anything that
// escapes it into exit code 101.
int runtimeStart(void (*appMain)());

void appMain();

// The start-up sequence; does not return.
[[noreturn]] void run();

using ContextRoutine = std::function<config::Context(std::shared_ptr<const assets::AssetTable>)>;

// Runs the context routine on its own thread with an 8 MiB stack and joins it at once.
// A thread that cannot be made, or a routine that throws, ends the process with 101.
config::Context buildContextOnThread(const ContextRoutine& routine, std::shared_ptr<const assets::AssetTable> assets);

}  // namespace velmora::shell
