#pragma once
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "semver.h"
#include "updater/result.h"

namespace velmora::updater {

using Headers = std::vector<std::pair<std::string, std::string>>;

enum class InstallMode { Passive, Quiet, BasicUi };

// The "updater" object of the configuration's plug-in settings.
struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of the minisign public-key file
  InstallMode installMode = InstallMode::Passive;
};

// Reads {"endpoints": [...], "pubkey": "...", "windows": {"installMode": ...}}. A missing
// installMode means passive.
Result<UpdaterSettings> parseUpdaterSettings(const nlohmann::json& updater);

// What this build is and installs. The template keys and the platform keys come from it.
struct TargetInfo {
  std::string target = "linux";
  std::string arch = "x86_64";
  std::string installerKind = "bin";  // an executable self-installer (ELF or "#!" script)
};

// "linux-x86_64-bin", then "linux-x86_64".
std::vector<std::string> platformKeys(const TargetInfo& target);

// Replaces {{current_version}}, {{target}}, {{arch}} and {{bundle_type}}, plain or
// percent-encoded, in one endpoint address.
std::string expandEndpoint(std::string_view endpoint, const config::SemVer& current, const TargetInfo& target);

// The endpoints, expanded, in order. Fails with the no-endpoints text, or with the
// secure-protocol text when any address is not https.
Result<std::vector<std::string>> resolveEndpoints(const std::vector<std::string>& endpoints,
                                                  const config::SemVer& current, const TargetInfo& target);

// "velmora-updater/<version>".
std::string updaterUserAgent(const config::SemVer& current);

// Accept "application/json", the caller's headers, then the updater's User-Agent. A caller
// header of the same name (case-insensitive) replaces the default.
Headers checkRequestHeaders(const config::SemVer& current, const Headers& callerHeaders = {});

// An offered release and where its installer is.
struct UpdateOffer {
  std::string currentVersion;
  std::string version;
  std::optional<std::string> date;  // pub_date as received (validated)
  std::optional<std::string> body;  // notes
  nlohmann::json rawJson;           // the manifest as received
  std::string url;
  std::string signature;  // base64 of the minisign signature file
};

// The metadata the page gets: {rid, currentVersion, version, date?, body?, rawJson}.
nlohmann::json updateMetadataJson(const UpdateOffer& offer, std::uint32_t rid);

struct CheckOptions {
  TargetInfo target;
  bool allowDowngrades = false;  // offer any version that differs from the running one
};

// What one endpoint's answer means.
struct EndpointVerdict {
  enum class Kind { NoUpdate, TryNext, Offered } kind = Kind::NoUpdate;
  std::optional<UpdateOffer> offer;  // set for Offered
};

// Judges one HTTP answer: 204 means no update; another status outside 2xx means try the
// next endpoint; a 2xx body is parsed as the manifest and compared with the running version.
// Fails with the deserialisation, platform or url/signature texts.
Result<EndpointVerdict> evaluateEndpointResponse(const config::SemVer& current, long status, std::string_view body,
                                                 const CheckOptions& options = {});

struct HttpReply {
  long status = 0;
  std::string body;
};
// Performs one GET; a failed transport is an error result (the check then tries the next endpoint).
using CheckFetch = std::function<Result<HttpReply>(const std::string& url, const Headers& headers)>;

// The whole check over every endpoint in order. No value: no update.
Result<std::optional<UpdateOffer>> runCheck(const UpdaterSettings& settings, const config::SemVer& current,
                                            const CheckFetch& fetch, const CheckOptions& options = {},
                                            const Headers& callerHeaders = {});

namespace texts {
inline constexpr std::string_view kNoEndpoints = "Updater does not have any endpoints set.";
inline constexpr std::string_view kInsecureEndpoint =
    "The configured updater endpoint must use a secure protocol like `https`.";
inline constexpr std::string_view kNoValidRelease = "Could not fetch a valid release JSON from the remote";
inline constexpr std::string_view kDeserializePrefix = "failed to deserialize update response: ";
inline constexpr std::string_view kUrlNotSet = "the `url` field was not set on the updater response";
inline constexpr std::string_view kSignatureNotSet = "the `signature` field was not set on the updater response";
}  // namespace texts

}  // namespace velmora::updater
