#include "platform/tile_painting.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "common/log.h"

namespace velmora::platform {

namespace {
constexpr const char* kCpuSetting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

std::optional<std::string> env(const char* name) {
  const char* v = ::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

// Mesa reads any value but an empty one or "0"/"false" as on.
bool saysOn(const std::optional<std::string>& v) { return v && !v->empty() && *v != "0" && *v != "false"; }
}  // namespace

bool shouldPaintOnCpu(const TilePaintingInputs& in) {
  if (in.cpuSetting) return false;
  return saysOn(in.alwaysSoftware) || !in.hasRenderNode;
}

bool hasRenderNode(std::string_view dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 7 && name.compare(0, 7, "renderD") == 0 &&
        name.find_first_not_of("0123456789", 7) == std::string::npos)
      return true;
  }
  return false;
}

void chooseTilePainting() {
  TilePaintingInputs in{env(kCpuSetting), env("LIBGL_ALWAYS_SOFTWARE"), hasRenderNode()};
  if (!shouldPaintOnCpu(in)) return;
  ::setenv(kCpuSetting, "1", 0);
  log::info("no GPU to paint with: the web view paints on the CPU");
}

}  // namespace velmora::platform
