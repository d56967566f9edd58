#include "lib/test_hooks.h"

#include <gtest/gtest.h>

#include <map>

using namespace velmora::shell;

namespace {
TestHooks read(const std::map<std::string, std::string>& vars) {
  return readTestHooks([&vars](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  });
}
}  // namespace

TEST(TestHooks, UpdaterSwitchesNeedAutomation) {
  const std::map<std::string, std::string> updater = {{"VELMORA_TEST_UPDATER_PUBKEY", "key"},
                                                      {"VELMORA_TEST_UPDATER_ENDPOINT", "https://127.0.0.1:1/latest.json"},
                                                      {"VELMORA_TEST_CA_FILE", "/tmp/ca.pem"},
                                                      {"VELMORA_TEST_RUNTIME_CONFIG", "/tmp/config.js"}};
  struct Case {
    const char* automation;
    bool updaterTaken;
  } cases[] = {{nullptr, false}, {"0", false}, {"", false}, {"yes", false}, {"1", true}};
  for (const auto& c : cases) {
    auto vars = updater;
    if (c.automation) vars["VELMORA_TEST_AUTOMATION"] = c.automation;
    SCOPED_TRACE(c.automation ? c.automation : "(unset)");
    TestHooks h = read(vars);
    EXPECT_EQ(h.automation, c.updaterTaken);
    EXPECT_EQ(h.updaterPubkey, c.updaterTaken ? "key" : "");
    EXPECT_EQ(h.updaterEndpoint, c.updaterTaken ? "https://127.0.0.1:1/latest.json" : "");
    // The local stand-in of `make run` needs these without automation.
    EXPECT_EQ(h.extraCaFile, "/tmp/ca.pem");
    EXPECT_EQ(h.runtimeConfigFile, "/tmp/config.js");
  }
}
