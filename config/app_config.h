#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "assets/asset_table.h"
#include "capability.h"
#include "semver.h"

namespace velmora::config {

struct WindowConfig {
  std::string label;
  std::string url;  // page entry within the asset table
  std::string title;
  int width = 0, height = 0;
  int minWidth = 0, minHeight = 0;
  bool center = true;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool dragDropEnabled = true;
  bool zoomHotkeysEnabled = false;
  bool incognito = false;
};

struct Config {
  std::string productName;
  std::string versionText;
  std::string identifier;
  std::vector<WindowConfig> windows;  // exactly one: "main"
  bool withGlobalBridge = false;      // the page carries its own bridge functions
  std::string frontendDist;
  std::string devUrl;
  nlohmann::json plugins;  // {"updater": {...}}
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crateName;
};

struct WindowIcon {
  static constexpr int kSize = 32;
  std::array<std::uint8_t, kSize * kSize * 4> rgba;  // 4,096 bytes, straight alpha
};

// What the context routine hands to the application build.
struct Context {
  Config config;
  PackageInfo package;
  WindowIcon icon;
  std::shared_ptr<const assets::AssetTable> assets;
  Capability capability;  // what the window "main" may call
};

// The texts the context is made from; tests swap single values (a malformed version).
struct ContextTexts {
  std::string_view versionText = "0.1.3";
  std::string_view devUrl = "http://localhost:1420";
};

// Builds the whole context; throws std::runtime_error when the version or the development
// address does not parse.
Context generateContext(std::shared_ptr<const assets::AssetTable> assets, const ContextTexts& texts = {});

const WindowIcon& defaultWindowIcon();

}  // namespace velmora::config
