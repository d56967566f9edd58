/*
 * Checks allocatorSettings against a fake environment held in a map, so the variables of the
 * machine running the test play no part. Each row's expected list is compared in order.
 */
#include "platform/process_memory.h"

#include <gtest/gtest.h>

#include <map>

using Settings = std::vector<std::pair<std::string, std::string>>;

TEST(ProcessMemory, AddsOnlyWhatTheEnvironmentLeavesOpen) {
  struct Row {
    std::map<std::string, std::string> env;
    Settings added;
  };
  const Row rows[] = {
      {{}, {{"MALLOC_MMAP_THRESHOLD_", "262144"}, {"MALLOC_ARENA_MAX", "2"}}},
      {{{"MALLOC_ARENA_MAX", "8"}}, {{"MALLOC_MMAP_THRESHOLD_", "262144"}}},
      {{{"MALLOC_MMAP_THRESHOLD_", ""}}, {{"MALLOC_ARENA_MAX", "2"}}},
      {{{"GLIBC_TUNABLES", "glibc.malloc.arena_max=4"}}, {}},
  };
  for (const auto& r : rows) {
    // A name present with an empty string comes back as set, which is what the third row relies
    // on.
    const auto lookup = [&](const char* name) -> std::optional<std::string> {
      auto it = r.env.find(name);
      return it == r.env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    EXPECT_EQ(velmora::platform::allocatorSettings(lookup), r.added) << r.env.size() << " variables set";
  }
}
