/*
 * Formats printf-style messages into one labelled stderr line each.
 */
#include "log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velmora::log {
namespace {

// VELMORA_LOG=debug turns on the debug lines; the rest always go to stderr.
bool debugEnabled() {
  // Read once, on first use; later changes to the environment have no effect.
  static const bool on = [] {
    const char* v = std::getenv("VELMORA_LOG");
    return v && std::strcmp(v, "debug") == 0;
  }();
  return on;
}

void emit(const char* level, const char* fmt, va_list ap) {
  char line[2048];
  // Text beyond 2047 characters is cut off, keeping room for the terminating zero.
  std::vsnprintf(line, sizeof line, fmt, ap);
  std::fprintf(stderr, "[velmora %s] %s\n", level, line);
}

}  // namespace

// The condition is tested before the arguments are touched, so a disabled debug line costs no
// formatting.
#define VELMORA_LOG_FN(name, label, cond) \
  void name(const char* fmt, ...) {      \
    if (!(cond)) return;                 \
    va_list ap;                          \
    va_start(ap, fmt);                   \
    emit(label, fmt, ap);                \
    va_end(ap);                          \
  }
VELMORA_LOG_FN(debug, "debug", debugEnabled())
VELMORA_LOG_FN(info, "info", true)
VELMORA_LOG_FN(warn, "warn", true)
VELMORA_LOG_FN(error, "error", true)

}  // namespace velmora::log
