#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace velmora::platform {

// Where the web view paints its tiles. With no GPU to reach (no DRM render node, or Mesa told to
// render in software), GL is Mesa's llvmpipe: Skia's GPU painting then compiles each shader
// through the CPU and paints slower than Skia's own CPU painting, most of all in the first
// frames after start-up. A setting the user made in the environment always stands.
struct TilePaintingInputs {
  std::optional<std::string> cpuSetting;     // WEBKIT_SKIA_ENABLE_CPU_RENDERING, when set
  std::optional<std::string> alwaysSoftware;  // LIBGL_ALWAYS_SOFTWARE, when set
  bool hasRenderNode = false;                 // a /dev/dri/renderD* node exists
};

// True when the view should paint on the CPU and the user has not said otherwise.
bool shouldPaintOnCpu(const TilePaintingInputs& in);

// Whether `dir` holds a DRM render node (renderD<number>).
bool hasRenderNode(std::string_view dir = "/dev/dri");

// Reads the environment and the render nodes, and asks the web processes to paint on the CPU
// when shouldPaintOnCpu says so. Sets an environment variable, which the web processes inherit:
// call it once, before any other thread runs.
void chooseTilePainting();

}  // namespace velmora::platform
