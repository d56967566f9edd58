#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::platform {

// The C library's allocator settings for this process and the web processes it starts, which
// inherit them. By default glibc raises its mmap threshold to the size of each large block freed,
// so the next picture-sized buffers come from heap arenas that keep their pages after the free;
// with one arena per painting thread, a few closed 4096 x 4096 editors stayed resident for good.
// A fixed threshold gives large buffers back as they are freed, and two arenas bound what the
// threads' heaps hold. A value the user set in the environment always stands.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The settings to add, each (name, value), given what the environment already holds.
std::vector<std::pair<std::string, std::string>> allocatorSettings(const EnvLookup& env);

// Puts allocatorSettings into the environment. Call it once, before any other thread runs.
void chooseAllocatorSettings();

}  // namespace velmora::platform
