#pragma once
#include <memory>

#include "app_config.h"
#include "bridge/bridge.h"
#include "bridge/secret_family.h"
#include "permissions/acl.h"
#include "platform/web_window.h"
#include "shell_builder.h"

namespace velmora::shell {

// Test-build switches, each read from one environment variable. A release build compiles
// none of this in and reads no environment for it.
struct TestHooks {
  bool automation = false;       // VELMORA_TEST_AUTOMATION=1: WebDriver may drive the view
  std::string extraCaFile;       // VELMORA_TEST_CA_FILE: one more trusted CA for the HTTP client
  std::string runtimeConfigFile; // VELMORA_TEST_RUNTIME_CONFIG: served in place of "/config.js"
};
TestHooks readTestHooks();

// The built application: the window "main", its web view and the command families.
class Application {
 public:
  Application(ShellBuilder builder, config::Context context);
  ~Application();
  int runLoop();

  const config::Context& context() const { return context_; }
  const TestHooks& testHooks() const { return hooks_; }

 private:
  void handleRequest(std::shared_ptr<platform::SchemeRequest> request);

  config::Context context_;
  TestHooks hooks_;
  permissions::Acl acl_;
  std::unique_ptr<bridge::Bridge> bridge_;
  std::unique_ptr<platform::WebWindow> window_;
};

std::unique_ptr<Application> buildApplication(ShellBuilder builder, config::Context context);

}  // namespace velmora::shell
