#pragma once
#include <functional>
#include <string>

namespace velmora::shell {

// Test-build switches, each read from one environment variable. A release build compiles
// none of this in and reads no environment for it.
struct TestHooks {
  bool automation = false;        // VELMORA_TEST_AUTOMATION=1: WebDriver may drive the view
  std::string extraCaFile;        // VELMORA_TEST_CA_FILE: one more trusted CA for the HTTP client
  std::string runtimeConfigFile;  // VELMORA_TEST_RUNTIME_CONFIG: served in place of "/config.js"
  std::string updaterPubkey;      // VELMORA_TEST_UPDATER_PUBKEY (with automation only): trust this minisign key for updates
  std::string updaterEndpoint;    // VELMORA_TEST_UPDATER_ENDPOINT (with automation only): ask this address for the manifest
  std::string secretScope;        // VELMORA_TEST_SECRET_SCOPE: keep this profile's secrets apart from others in one keyring
};

using EnvLookup = std::function<const char*(const char*)>;
// The switches a test build takes from `env`.
TestHooks readTestHooks(const EnvLookup& env);

// Read once per process; all empty in a release build.
const TestHooks& testHooks();

}  // namespace velmora::shell
