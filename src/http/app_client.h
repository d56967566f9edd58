#pragma once

namespace velmora::http {
class Engine;
// The engine that serves the page's requests, registered by the http family, so the updater
// can write the cookie jar before it ends the process.
void setPageEngine(Engine* engine);
void flushPageCookies();  // no-op when no engine is registered
}  // namespace velmora::http
