#include "test_hooks.h"

#include <cstdlib>

namespace velmora::shell {

TestHooks readTestHooks(const EnvLookup& env) {
  TestHooks hooks;
  auto get = [&env](const char* name) -> std::string {
    const char* v = env(name);
    return v ? v : "";
  };
  hooks.automation = get("VELMORA_TEST_AUTOMATION") == "1";
  // `make run` needs these two for its local stand-in, without automation.
  hooks.extraCaFile = get("VELMORA_TEST_CA_FILE");
  hooks.runtimeConfigFile = get("VELMORA_TEST_RUNTIME_CONFIG");
  hooks.secretScope = get("VELMORA_TEST_SECRET_SCOPE");
  // Replacing where updates come from, or whose signature they carry, is for test runs only.
  if (hooks.automation) {
    hooks.updaterPubkey = get("VELMORA_TEST_UPDATER_PUBKEY");
    hooks.updaterEndpoint = get("VELMORA_TEST_UPDATER_ENDPOINT");
  }
  return hooks;
}

const TestHooks& testHooks() {
  static const TestHooks hooks = [] {
#ifdef VELMORA_TEST_HOOKS
    return readTestHooks([](const char* name) -> const char* { return std::getenv(name); });
#else
    return TestHooks{};
#endif
  }();
  return hooks;
}

}  // namespace velmora::shell
