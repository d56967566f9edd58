/*
 * Checks the painting decision with a table of inputs and the render-node scan with a scratch
 * directory, so neither test depends on the GPU or the environment of the machine. An empty
 * software value reads as off in the table, while an empty CPU setting still counts as set.
 */
#include "platform/tile_painting.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using velmora::platform::TilePaintingInputs;

TEST(TilePainting, CpuOnlyWithoutAGpuAndNeverAgainstTheUsersSetting) {
  struct Row {
    TilePaintingInputs in;
    bool cpu;
  };
  const Row rows[] = {
      {{std::nullopt, std::nullopt, true}, false},   // a GPU: the engine's own choice
      {{std::nullopt, std::nullopt, false}, true},   // no render node: llvmpipe
      {{std::nullopt, "1", true}, true},             // Mesa told to render in software
      {{std::nullopt, "true", true}, true},
      {{std::nullopt, "0", true}, false},
      {{std::nullopt, "no", true}, false},
      {{std::nullopt, "", true}, false},
      {{"0", std::nullopt, false}, false},           // the user's setting stands either way
      {{"1", std::nullopt, true}, false},            // already set: nothing to do
      {{"", "1", false}, false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(velmora::platform::shouldPaintOnCpu(r.in), r.cpu)
        << "setting=" << r.in.cpuSetting.value_or("<unset>") << " software=" << r.in.alwaysSoftware.value_or("<unset>")
        << " node=" << r.in.hasRenderNode;
  }
}

TEST(TilePainting, FindsOnlyRenderNodes) {
  char tmpl[] = "/tmp/velmora-dri-XXXXXX";
  // mkdtemp writes the generated name over the X's, so the template has to be a writable array.
  const fs::path dir = mkdtemp(tmpl);
  EXPECT_FALSE(velmora::platform::hasRenderNode((dir / "missing").string()));
  std::ofstream(dir / "card0");
  // The bare prefix has no number and "renderDx1" has a letter before its digit; with card0 beside
  // them, the scan must still find nothing.
  std::ofstream(dir / "renderD");
  std::ofstream(dir / "renderDx1");
  EXPECT_FALSE(velmora::platform::hasRenderNode(dir.string()));
  std::ofstream(dir / "renderD128");
  EXPECT_TRUE(velmora::platform::hasRenderNode(dir.string()));
  fs::remove_all(dir);
}
