/*
 * Decides whether the web view paints on the CPU and records a yes in an environment variable.
 * chooseTilePainting gathers the inputs, shouldPaintOnCpu judges them without touching the system,
 * and hasRenderNode supplies the GPU part by scanning a directory.
 */
#include "platform/tile_painting.h"

#include <stdlib.h>

#include <array>
#include <filesystem>
#include <system_error>

#include "common/log.h"
#include "platform/environment.h"

namespace velmora::platform {

namespace {
constexpr const char* kCpuSetting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// Mesa's reading of a yes/no variable: any value but these (or an empty one) is on.
bool saysOn(const std::optional<std::string>& v) {
  if (!v || v->empty()) return false;
  constexpr std::array<const char*, 5> off = {"0", "n", "no", "f", "false"};
  for (const char* o : off)
    if (*v == o) return false;
  return true;
}
}  // namespace

bool shouldPaintOnCpu(const TilePaintingInputs& in) {
  if (in.cpuSetting) return false;
  return saysOn(in.alwaysSoftware) || !in.hasRenderNode;
}

bool hasRenderNode(std::string_view dir) {
  std::error_code ec;
  // A missing or unreadable directory sets `ec` and ends the loop, so it counts as having no
  // render node and does not throw.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The length test demands at least one character after the prefix: a bare "renderD" would pass
    // the digit search, which finds nothing wrong in an empty rest.
    if (name.size() > 7 && name.compare(0, 7, "renderD") == 0 &&
        name.find_first_not_of("0123456789", 7) == std::string::npos)
      return true;
  }
  return false;
}

void chooseTilePainting() {
  TilePaintingInputs in{environmentValue(kCpuSetting), environmentValue("LIBGL_ALWAYS_SOFTWARE"), hasRenderNode()};
  if (!shouldPaintOnCpu(in)) return;
  ::setenv(kCpuSetting, "1", 0);
  log::info("no GPU to paint with: the web view paints on the CPU");
}

}  // namespace velmora::platform
