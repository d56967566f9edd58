#include "capability.h"

#include "velmora/build_settings.h"

namespace velmora::config {
namespace {

// The host of an https base URL from the build settings: the text between "https://" and the
// first "/", ":" or end. The settings are ours, so a malformed value is a build mistake.
constexpr std::string_view hostOfHttpsUrl(std::string_view url) {
  constexpr std::string_view prefix = "https://";
  if (url.substr(0, prefix.size()) != prefix) return {};
  url.remove_prefix(prefix.size());
  return url.substr(0, url.find_first_of("/:?#"));
}

static_assert(!hostOfHttpsUrl(settings::kAccountBaseUrl).empty(), "the account service must be an https URL with a host");

Capability build() {
  const std::string makerHost = makerServiceHost();
  const ScopeEntries httpUrls{{"https://*", "https://" + makerHost + "/**"}, {}};

  Capability c;
  c.identifier = "main-capability";
  c.windows = {"main"};
  c.origins = {std::string(settings::kPageOrigin)};

  auto add = [&](std::string command, ScopeKind scope = ScopeKind::none, ScopeEntries entries = {}) {
    c.allow.push_back({std::move(command), scope, std::move(entries)});
  };
  for (const char* cmd : {"plugin:http|fetch", "plugin:http|fetch_cancel", "plugin:http|fetch_send",
                          "plugin:http|fetch_read_body", "plugin:http|fetch_cancel_body",
                          "plugin:http|fetch_body_chunk", "plugin:http|fetch_body_stream", "plugin:http|fetch_body_credit"})
    add(cmd, ScopeKind::url, httpUrls);
  add("plugin:fs|write_file", ScopeKind::downloadsFile, {{std::string(kDownloadsFilePattern)}, {}});
  add("plugin:fs|read_file", ScopeKind::droppedPaths);
  // Any https page (documentation, prompt collections) opens in the system browser; no other scheme.
  add("plugin:opener|open_url", ScopeKind::url, {{"https://*"}, {}});
  add("plugin:updater|check");
  add("plugin:updater|download_and_install");
  add("plugin:resources|close");
  add("plugin:event|listen");
  add("plugin:event|unlisten");
  add("plugin:window|scale_factor");
  const ScopeEntries secrets{
      {std::string(kSecretSession), std::string(kSecretWebdavPassword), std::string(kSecretAgentToken)}, {}};
  for (const char* cmd : {"plugin:secret|get", "plugin:secret|set", "plugin:secret|delete"})
    add(cmd, ScopeKind::secretName, secrets);
  add("plugin:secret|close_reads");
  return c;
}

}  // namespace

std::string makerServiceHost() { return std::string(hostOfHttpsUrl(settings::kAccountBaseUrl)); }

const Capability& appCapability() {
  static const Capability capability = build();
  return capability;
}

}  // namespace velmora::config
