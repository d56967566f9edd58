#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app_config.h"
#include "common/owned_fd.h"

namespace velmora::platform {

class FileDropTracker;

using Headers = std::vector<std::pair<std::string, std::string>>;

// One request of the web view to the page origin. respond() may be called from any thread,
// once; it is carried to the main loop.
class SchemeRequest {
 public:
  virtual ~SchemeRequest() = default;
  virtual const std::string& method() const = 0;
  virtual const std::string& path() const = 0;   // without query, still percent-encoded
  virtual const std::string& query() const = 0;  // without "?"
  virtual const Headers& headers() const = 0;    // names lower-case
  // The request body (POST); read on the main thread when the request arrives.
  virtual const std::vector<std::uint8_t>& body() const = 0;
  // Moves the body out (large uploads are not copied); body() is empty afterwards.
  virtual std::vector<std::uint8_t> takeBody() = 0;
  // True when the request comes from the main view while it shows a page of the page origin.
  virtual bool fromPageOrigin() const = 0;
  virtual void respond(int status, Headers headers, std::vector<std::uint8_t> body) = 0;
  // The body is what `body` yields until its writer closes it; the web view reads it as it comes.
  virtual void respondStream(int status, Headers headers, OwnedFd body) = 0;
};
using SchemeHandler = std::function<void(std::shared_ptr<SchemeRequest>)>;

struct UserScript {
  std::string source;  // runs at document start, top frame only, page-origin documents only
};

struct WebWindowOptions {
  const config::WindowConfig* window = nullptr;
  const config::WindowIcon* icon = nullptr;
  std::string productName;
  std::string identifier;
  std::string scheme;      // page origin scheme
  std::string host;        // page origin host
  std::string dataDir;     // persistent profile
  std::string cacheDir;
  bool allowAutomation = false;  // test build only: WebDriver may drive the view
  std::vector<UserScript> userScripts;
  // Files dragged in from outside the program go here instead of to the page (nullptr: the
  // web view handles every drag).
  FileDropTracker* fileDrops = nullptr;
  // The window stays on the page origin: https addresses the page navigates to or opens a
  // window for go here instead (unset: refused like every other address).
  std::function<void(const std::string& url)> openInBrowser;
  // The main frame begins or commits a page-origin load: the previous document is gone.
  std::function<void()> newDocument;
  // A page unresponsive this long is ended and loaded again; the reloaded document runs
  // `frozenReloadScript` first (see FreezeWatchdog). The page is pinged this often meanwhile.
  std::chrono::milliseconds freezeLimit{10000};
  std::chrono::milliseconds freezePingEvery{1000};
  std::string frozenReloadScript;
};

// The window "main" with its web view. All calls on the main thread.
class WebWindow {
 public:
  virtual ~WebWindow() = default;
  // Runs JavaScript in the page's top frame (results ignored).
  virtual void evaluateScript(const std::string& source) = 0;
  virtual int scaleFactor() const = 0;
  // True while the view shows a document of the page origin.
  virtual bool showsPageDocument() const = 0;
  // Closes the window as its close button does: the page may finish pending saves first.
  virtual void requestClose() = 0;
  // Lets the page finish its pending saves as a close would, then runs `then` (on the main loop).
  virtual void finishPage(std::function<void()> then) = 0;
  // Runs the event loop until the window closes; returns the exit code.
  virtual int runLoop() = 0;
};

// Creates the window and its web view, registers the page scheme and opens the entry page.
// Throws std::runtime_error when there is no display or the web view cannot be created.
std::unique_ptr<WebWindow> createWebWindow(const WebWindowOptions& options, SchemeHandler handler);

// Posts work to the main loop from any thread.
void postToMainLoop(std::function<void()> work);

}  // namespace velmora::platform
