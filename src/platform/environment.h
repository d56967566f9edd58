#pragma once
#include <stdlib.h>

#include <optional>
#include <string>

namespace velmora::platform {

// The variable's value, or nothing when it is not set (an empty value is set).
inline std::optional<std::string> environmentValue(const char* name) {
  const char* v = ::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

}  // namespace velmora::platform
