/*
 * Checks the context built from the default texts: window, package and icon values, then the
 * updater settings, and finally the exception for a malformed development address.
 */
#include "app_config.h"

#include <gtest/gtest.h>

#include "velmora/build_settings.h"

using namespace velmora;

TEST(AppConfig, HoldsTheWindowMainAndPackageInformation) {
  // A null table is enough here, since generateContext only moves the pointer into the context.
  auto ctx = config::generateContext(nullptr);
  ASSERT_EQ(ctx.config.windows.size(), 1u);
  const auto& w = ctx.config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Velmora画布");
  EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(1280, 800));
  EXPECT_EQ(std::make_pair(w.minWidth, w.minHeight), std::make_pair(960, 600));
  EXPECT_TRUE(w.center && w.resizable && w.dragDropEnabled);
  EXPECT_FALSE(w.zoomHotkeysEnabled || w.incognito);
  EXPECT_EQ(ctx.package.name, "Velmora画布");
  EXPECT_EQ(ctx.package.version.toString(), "0.1.3");
  EXPECT_EQ(ctx.package.authors, "Tarnwick");
  EXPECT_EQ(ctx.package.crateName, "velmora_canvas_desktop");
  EXPECT_EQ(ctx.icon.rgba.size(), 4096u);
}

TEST(AppConfig, UpdaterSettingsHaveOneFixedEndpointAndTheReleaseKey) {
  auto ctx = config::generateContext(nullptr);
  const auto& updater = ctx.config.plugins.at("updater");
  ASSERT_EQ(updater.at("endpoints").size(), 1u);
  std::string endpoint = updater.at("endpoints")[0];
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(endpoint.rfind("https://", 0), 0u);
  EXPECT_NE(endpoint.find("/downloads/velmora-canvas/latest.json"), std::string::npos);
  EXPECT_EQ(endpoint.find("{{"), std::string::npos);
  EXPECT_EQ(updater.at("pubkey").get<std::string>().size(), 152u);
  EXPECT_EQ(updater.at("windows").at("installMode"), "passive");
}

TEST(AppConfig, BadDevelopmentAddressFails) {
  // versionText keeps its default "0.1.3" and parses, so the exception comes from the address
  // check: "not a url" has no "://".
  EXPECT_THROW(config::generateContext(nullptr, {.devUrl = "not a url"}), std::runtime_error);
}
