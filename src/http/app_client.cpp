/*
 * Keeps one process-wide pointer to the page's engine, with one mutex covering both registration
 * and the whole flush.
 */
#include "http/app_client.h"

#include <atomic>
#include <mutex>

#include "http/engine.h"

namespace velmora::http {
namespace {
std::mutex mu;
Engine* pageEngine = nullptr;
}  // namespace

void setPageEngine(Engine* engine) {
  std::lock_guard lock(mu);
  pageEngine = engine;
}

void flushPageCookies() {
  std::lock_guard lock(mu);
  if (pageEngine) pageEngine->flushCookies();
}
}  // namespace velmora::http
