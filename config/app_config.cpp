/*
 * Builds the application context in one pass: fixed product, window and updater values go into the
 * config in place, the version and development address are checked, and then package data, icon,
 * capability and assets are joined to it. A failed check throws before anything is returned, so a
 * caller gets a complete context or none.
 */
#include "app_config.h"

#include <stdexcept>

#include "velmora/build_settings.h"

namespace velmora::config {
namespace {

bool looksLikeUrl(std::string_view url) {
  auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return false;
  for (char c : url.substr(0, sep))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
      return false;
  return url.size() > sep + 3;
}

}  // namespace

Context generateContext(std::shared_ptr<const assets::AssetTable> assets, const ContextTexts& texts) {
  Context ctx;
  Config& c = ctx.config;
  c.productName = "Velmora画布";
  c.versionText = std::string(texts.versionText);
  c.identifier = std::string(settings::kIdentifier);
  c.frontendDist = "../dist";
  c.devUrl = std::string(texts.devUrl);
  c.withGlobalBridge = false;

  WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Velmora画布";
  main.width = 1280;
  main.height = 800;
  main.minWidth = 960;
  main.minHeight = 600;
  c.windows.push_back(main);

  // nlohmann reads a list of string-led pairs as an object and the one-string list as an array,
  // hence the double braces around installMode.
  c.plugins = {
      {"updater",
       {{"endpoints", {"https://" + std::string(settings::kUpdateHost) + "/downloads/velmora-canvas/latest.json"}},
        {"pubkey", std::string(settings::kUpdatePublicKey)},
        {"windows", {{"installMode", "passive"}}}}}};

  auto version = parseSemVer(c.versionText);
  if (!version) throw std::runtime_error("invalid version text: " + c.versionText);
  if (!looksLikeUrl(c.devUrl)) throw std::runtime_error("invalid development server address: " + c.devUrl);

  ctx.package = {c.productName, *version, "Tarnwick", "Velmora画布 Windows desktop app", "velmora_canvas_desktop"};
  ctx.icon = defaultWindowIcon();
  ctx.capability = appCapability();
  ctx.assets = std::move(assets);
  return ctx;
}

}  // namespace velmora::config
