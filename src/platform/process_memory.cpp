#include "platform/process_memory.h"

#include <stdlib.h>

#include "platform/environment.h"

namespace velmora::platform {

std::vector<std::pair<std::string, std::string>> allocatorSettings(const EnvLookup& env) {
  // GLIBC_TUNABLES speaks for the allocator as a whole: whoever set it chose for themselves.
  if (env("GLIBC_TUNABLES")) return {};
  std::vector<std::pair<std::string, std::string>> out;
  // 256 KiB: small enough for a tile or a decoded picture, large enough to keep small blocks
  // out of mmap.
  if (!env("MALLOC_MMAP_THRESHOLD_")) out.emplace_back("MALLOC_MMAP_THRESHOLD_", "262144");
  if (!env("MALLOC_ARENA_MAX")) out.emplace_back("MALLOC_ARENA_MAX", "2");
  return out;
}

void chooseAllocatorSettings() {
  for (const auto& [name, value] : allocatorSettings(environmentValue)) ::setenv(name.c_str(), value.c_str(), 0);
}

}  // namespace velmora::platform
