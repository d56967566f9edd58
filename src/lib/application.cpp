/*
 * Assembles the running application and answers the page's requests. The constructor builds the
 * access list, the bridge, the drop tracker and the command families, then opens the window, whose
 * requests arrive at handleRequest. That method passes bridge calls to the bridge and serves
 * everything else from the asset table under the page policy. Many callbacks hold references or
 * raw pointers to members, so the order of construction and teardown matters throughout.
 */
#include "application.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "assets/asset_table.h"
#ifdef VELMORA_TEST_HOOKS
#include "bridge/test_family.h"
#endif
#include "common/log.h"
#include "families/families.h"
#include "families/fs_family.h"
#include "http/app_client.h"
#include "lib/file_drops.h"
#include "lib/page_policy.h"
#include "permissions/refusals.h"
#include "platform/paths.h"
#include "velmora/build_settings.h"

namespace velmora::shell {
namespace {

#ifdef VELMORA_TEST_HOOKS
// The test family needs both this build flag and the automation hook at run time; either one alone
// leaves it off.
constexpr bool kTestFamily = true;
#else
constexpr bool kTestFamily = false;
#endif

// Bridge calls are served only to the main view while it shows the page origin.
bridge::AccessCheck accessCheck(const permissions::Acl& acl, bool testFamily) {
  // The access list is captured by reference, so it must outlive the bridge that keeps this check.
  // Commands starting with "plugin:test|" skip the list when the test family is on; for the others
  // nullopt means allowed and a string is the refusal.
  return [&acl, testFamily](const std::string& command) -> std::optional<std::string> {
    if (testFamily && command.rfind("plugin:test|", 0) == 0) return std::nullopt;
    auto decision = acl.check(command, "main", settings::kPageOrigin);
    if (decision.allowed()) return std::nullopt;
    return decision.refusal;
  };
}

std::function<std::optional<std::string>(const std::string&)> secretScope(const permissions::Acl& acl) {
  // Looked up once, when the scope is made. The pointer refers into the access list, and it is
  // null when the command is not granted, in which case every name is refused.
  const permissions::Grant* grant = acl.find("plugin:secret|get");
  return [grant](const std::string& name) -> std::optional<std::string> {
    if (grant && permissions::nameInScope(grant->secretNames, name)) return std::nullopt;
    return permissions::refusal::secretNotAllowed(name);
  };
}

}  // namespace

// The initializers read context_, not the parameter, because the parameter has already been moved
// from by then. They also rely on context_ being the first member declared.
Application::Application(ShellBuilder builder, config::Context context)
    : context_(std::move(context)),
      acl_(context_.capability),
      pagePolicy_(pagePolicy(settings::kPageOrigin, context_.assets->scriptHashes())) {
  if (context_.config.windows.empty()) throw std::runtime_error("no window \"main\" in the configuration");
  // Refers into the member context_, so the pointer handed to the window options below stays valid
  // for the life of the Application.
  const config::WindowConfig& main = context_.config.windows.front();

  bridge_ = std::make_unique<bridge::Bridge>(builder.invokeKey(), context_, accessCheck(acl_, kTestFamily && testHooks().automation), builder.takeFamilies());
  bridge::addBuiltinFamilies(*bridge_);
  // An installed update ends the process: the page finishes its pending saves as for a close (the
  // canvas writes a moment after the last edit, and the user may edit during the download), then
  // its cookies are kept.
  families::setBeforeUpdateExit([this](std::function<void()> exit) {
    // Taken when the exit is requested, so the logged time covers the whole wait for the page.
    auto asked = std::chrono::steady_clock::now();
    auto flushThenExit = [exit = std::move(exit), asked] {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
      log::info("update: the page finished its saves in %lld ms; exiting for the installer", static_cast<long long>(ms));
      http::flushPageCookies();
      exit();
    };
    // Without a window there is no page to wait for, so the exit goes ahead at once.
    if (window_) window_->finishPage(std::move(flushThenExit));
    else flushThenExit();
  });
  // The sink keeps a reference to the bridge, so the bridge has to exist first. The tracker in
  // turn must exist before the test family and the window options take its address.
  fileDrops_ = std::make_unique<platform::FileDropTracker>(fileDropSink(*bridge_, families::droppedPaths()));
  // Test runs share one keyring across many profiles; a scope keeps each profile's secrets its own.
  std::string secretSchema = context_.config.identifier;
  // With identifier "app" and scope "a" the schema becomes "app.test-a".
  if (!testHooks().secretScope.empty()) secretSchema += ".test-" + testHooks().secretScope;
  bridge_->addFamily(bridge::makeSecretFamily(bridge::makeSecretServiceBackend(secretSchema), secretScope(acl_)));
#ifdef VELMORA_TEST_HOOKS
  if (testHooks().automation) bridge_->addFamily(bridge::makeTestFamily(fileDrops_.get(), builder.invokeKey()));
#endif
  // Comes after the last addFamily, so the list is complete when the families are attached. The
  // bridge has no window yet at this point; it gets one at the end of the constructor.
  bridge_->attachFamilies();

  platform::WebWindowOptions options;
  options.window = &main;
  options.icon = &context_.icon;
  options.productName = context_.config.productName;
  options.identifier = context_.config.identifier;
  options.scheme = std::string(settings::kPageScheme);
  options.host = std::string(settings::kPageHost);
  options.dataDir = (platform::localDataDir(context_.config.identifier) / "webview").string();
  options.cacheDir = platform::cacheDir(context_.config.identifier).string();
  options.allowAutomation = testHooks().automation;
  // The bridge's own script goes in first, as the family scripts depend on it.
  options.userScripts.push_back({bridge_->startScript()});
  // Family start scripts (the opener's link routing) run after the bridge they call.
  for (const auto& family : bridge_->families())
    if (std::string script = family->startScript(); !script.empty()) options.userScripts.push_back({std::move(script)});
  if (main.dragDropEnabled) options.fileDrops = fileDrops_.get();
  // https addresses the page tries to show go to the opener, within its scope.
  options.openInBrowser = [this](const std::string& url) { bridge_->invokeFromHost("plugin:opener|open_url", {{"url", url}}); };
  options.newDocument = [this] { bridge_->documentChanged(); };
  // Read by the page's plug-in guard (ui/extensions/pluginGuard.ts) at start.
  options.frozenReloadScript =
      "Object.defineProperty(window, '__VELMORA_FROZEN_RELOAD__', {value: true, writable: false, configurable: false});";

  // The handler uses bridge_ and pagePolicy_, so both are ready before the window that can call it
  // is created. The bridge then gets a plain pointer; window_ keeps the ownership.
  window_ = platform::createWebWindow(options, [this](std::shared_ptr<platform::SchemeRequest> r) { handleRequest(std::move(r)); });
  bridge_->setWindow(window_.get());
}

// The update hook is held outside this object and captures it, so it is cleared first. The bridge
// is then told to forget the window, because window_ is destroyed before bridge_ and would leave
// it with a dangling pointer.
Application::~Application() {
  families::setBeforeUpdateExit(nullptr);
  if (bridge_) bridge_->setWindow(nullptr);
}

int Application::runLoop() { return window_->runLoop(); }

// Bridge requests are tested first and leave without the headers built here, as the bridge answers
// them itself. The remaining answers carry both the origin header and the content security policy,
// whatever their status.
void Application::handleRequest(std::shared_ptr<platform::SchemeRequest> request) {
  const std::string origin = std::string(settings::kPageOrigin);
  platform::Headers headers = {{"access-control-allow-origin", origin}};
  headers.emplace_back("content-security-policy", pagePolicy_);

  if (bridge::Bridge::isBridgeRequest(*request)) {
    bridge_->handle(request);
    return;
  }
  // A test run can replace /config.js with a file from disk, which is read again on each request.
  // If the file can't be opened, the page gets an empty script with status 200.
  if (!testHooks().runtimeConfigFile.empty() && request->path() == "/config.js") {
    std::ifstream in(testHooks().runtimeConfigFile, std::ios::binary);
    std::vector<std::uint8_t> body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    headers.emplace_back("content-type", "text/javascript");
    request->respond(200, std::move(headers), std::move(body));
    return;
  }

  // The lookup supplies status, type and body together, so its status is passed on as it is.
  assets::ServedAsset asset = assets::serveAsset(*context_.assets, request->path());
  headers.emplace_back("content-type", asset.contentType);
  request->respond(asset.status, std::move(headers), std::move(asset.body));
}

std::unique_ptr<Application> buildApplication(ShellBuilder builder, config::Context context) {
  return std::make_unique<Application>(std::move(builder), std::move(context));
}

}  // namespace velmora::shell
