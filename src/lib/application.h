/*
 * Declares the object that owns the configuration, access list, bridge, drop tracker and window
 * for as long as the application runs.
 */
#pragma once
#include <memory>

#include "app_config.h"
#include "bridge/bridge.h"
#include "bridge/secret_family.h"
#include "permissions/acl.h"
#include "platform/file_drop_tracker.h"
#include "platform/web_window.h"
#include "shell_builder.h"
#include "test_hooks.h"

namespace velmora::shell {


// The built application: the window "main", its web view and the command families.
class Application {
 public:
  Application(ShellBuilder builder, config::Context context);
  ~Application();
  int runLoop();

  const config::Context& context() const { return context_; }

 private:
  void handleRequest(std::shared_ptr<platform::SchemeRequest> request);

  // Declared first because acl_ and pagePolicy_ are initialized from it.
  config::Context context_;
  permissions::Acl acl_;
  std::string pagePolicy_;
  std::unique_ptr<bridge::Bridge> bridge_;
  std::unique_ptr<platform::FileDropTracker> fileDrops_;
  // Declared last so that it is destroyed first, while the bridge and the drop tracker it was
  // given still exist.
  std::unique_ptr<platform::WebWindow> window_;
};

std::unique_ptr<Application> buildApplication(ShellBuilder builder, config::Context context);

}  // namespace velmora::shell
